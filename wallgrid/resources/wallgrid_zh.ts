<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>create table &apos;%1&apos;( server_uid text , server_name text, server_ip text, server_port int, server_user_name text, server_user_password text, invoker_name text, invoker_platform_name text )</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WALLGRID::MessageBox</name>
    <message>
        <source>Widget</source>
        <translation>消息框</translation>
    </message>
</context>
<context>
    <name>WALLGRID::WaitDialog</name>
    <message>
        <source>Dialog</source>
        <translation>等待</translation>
    </message>
</context>
<context>
    <name>WALLGRID::ModifyMatrixServerDlg</name>
    <message>
        <source>ModifyMatrixServerDlg</source>
        <translation>矩阵服务器修改</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;Name:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;名称：&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;IPAddress:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;IP地址：&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;Port:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000; vertical-align:super;&quot;&gt;*&lt;/span&gt;端口号：&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Connecting Matrix Server</source>
        <translation>正在连接矩阵服务器</translation>
    </message>
    <message>
        <source>Add Matrix Server</source>
        <translation>添加矩阵服务器</translation>
    </message>
    <message>
        <source>Edit Matrix Server</source>
        <translation>编辑矩阵服务器</translation>
    </message>
    <message>
        <source>Please enter matrix server name!</source>
        <translation>请输入矩阵服务器名称！</translation>
    </message>
    <message>
        <source>Please enter matrix server ip!</source>
        <translation>请输入矩阵服务器IP地址！</translation>
    </message>
    <message>
        <source>Please enter matrix server port!</source>
        <translation>请输入矩阵服务器端口号！</translation>
    </message>
    <message>
        <source>The name of server has exsit!</source>
        <translation>矩阵服务器名称已存在！</translation>
    </message>
    <message>
        <source>The IP of server has exsit!</source>
        <translation>矩阵服务器IP地址已存在！</translation>
    </message>
</context>
<context>
    <name>WALLGRID::MatrixCellsStage</name>
    <message>
        <source>MatrixCellsStage</source>
        <translation>电视墙</translation>
    </message>
</context>
<context>
    <name>WALLGRID::ArrangeScreenDlg</name>
    <message>
        <source>ArrangeScreen</source>
        <translation>屏幕排列</translation>
    </message>
    <message>
        <source>Matrix Setting</source>
        <translation>矩阵设置</translation>
    </message>
    <message>
        <source>The Number of Screen:</source>
        <translation>屏幕数量：</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文本标签</translation>
    </message>
    <message>
        <source>Row Number:</source>
        <translation>行数：</translation>
    </message>
    <message>
        <source>Column Number:</source>
        <translation>列数：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Arrange Screen</source>
        <translation>排列屏幕</translation>
    </message>
    <message>
        <source>Please input row count!</source>
        <translation>请输入行数！</translation>
    </message>
    <message>
        <source>Please input column count!</source>
        <translation>请输入列数！</translation>
    </message>
</context>
</TS>
