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
<context>
    <name>WALLGRID::MainWindow</name>
    <message>
        <source>Wallgrid</source>
        <translation>Wallgrid</translation>
    </message>
    <message>
        <source>minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>WALLGRID::WallgridWt</name>
    <message>
        <source>WallgridWt</source>
        <translation>工作区</translation>
    </message>
    <message>
        <source>Select Server</source>
        <translation>选择服务器</translation>
    </message>
    <message>
        <source>Add Server</source>
        <translation>添加服务器</translation>
    </message>
    <message>
        <source>Connect Server</source>
        <translation>连接服务器</translation>
    </message>
    <message>
        <source>Edit server</source>
        <translation>编辑服务器</translation>
    </message>
    <message>
        <source>Delete server</source>
        <translation>删除服务器</translation>
    </message>
</context>
<context>
    <name>WALLGRID::MatrixOperButtonsBox</name>
    <message>
        <source>Presets</source>
        <translation>场景</translation>
    </message>
    <message>
        <source>MatrixOperButtonsBox</source>
        <translation>操作按钮</translation>
    </message>
    <message>
        <source>Arrage Screen</source>
        <translation>排列屏幕</translation>
    </message>
    <message>
        <source>Set Channels</source>
        <translation>设置通道</translation>
    </message>
    <message>
        <source>Clear Channels</source>
        <translation>清除通道</translation>
    </message>
    <message>
        <source>Slide Show</source>
        <translation>轮巡</translation>
    </message>
    <message>
        <source>Split Cell</source>
        <translation>分屏</translation>
    </message>
    <message>
        <source>Reset Layout</source>
        <translation>重置布局</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Save Arrange</source>
        <translation>保存排列</translation>
    </message>
    <message>
        <source>Canel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>WALLGRID::SplitScreenWt</name>
    <message>
        <source>Form</source>
        <translation>分屏</translation>
    </message>
</context>
<context>
    <name>WALLGRID::SetCellChannelsDlg</name>
    <message>
        <source>SetCellChannelsDlg</source>
        <translation>设置屏幕通道</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>搜索...</translation>
    </message>
    <message>
        <source>Slide Show</source>
        <translation>轮巡</translation>
    </message>
    <message>
        <source>Split:</source>
        <translation>分屏：</translation>
    </message>
    <message>
        <source>Interval Time: </source>
        <translation>间隔时间： </translation>
    </message>
    <message>
        <source>S</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>recover</source>
        <translation>向下还原</translation>
    </message>
    <message>
        <source>Show Main Wnd</source>
        <translation>主界面</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Wallgrid</source>
        <translation>Wallgrid</translation>
    </message>
    <message>
        <source>Are you sure quit wallgrid ?</source>
        <translation>确定退出Wallgrid吗？</translation>
    </message>
    <message>
        <source>IP Address: </source>
        <translation>IP地址： </translation>
    </message>
    <message>
        <source>Port: </source>
        <translation>端口号： </translation>
    </message>
    <message>
        <source>Connect Server</source>
        <translation>连接服务器</translation>
    </message>
    <message>
        <source>Disconnect Server</source>
        <translation>断开服务器</translation>
    </message>
    <message>
        <source>Server connect fail</source>
        <translation>服务器连接失败</translation>
    </message>
    <message>
        <source>The max matrix servers count is: %1</source>
        <translation>矩阵服务器数量最多为：%1</translation>
    </message>
    <message>
        <source>Do you want delete server: %1</source>
        <translation>确定要删除服务器：%1 吗？</translation>
    </message>
    <message>
        <source>Are you sure to clear cell channels?</source>
        <translation>确定要清除屏幕通道吗？</translation>
    </message>
    <message>
        <source>Please select a screen first</source>
        <translation>请先选择一个屏幕</translation>
    </message>
    <message>
        <source>Screen %1 is no longer on the wall</source>
        <translation>屏幕 %1 已不在电视墙上</translation>
    </message>
    <message>
        <source>Screen %1 was changed at another workstation: set its channels with &quot;Set Channels&quot;</source>
        <translation>屏幕 %1 已在其他工作站上更改：请用“设置通道”设置它的通道</translation>
    </message>
    <message>
        <source>Set Cell Channels</source>
        <translation>设置屏幕通道</translation>
    </message>
    <message>
        <source>Set Cell Channels: Screen %1</source>
        <translation>设置屏幕通道：屏幕 %1</translation>
    </message>
    <message>
        <source>Please select channels to set</source>
        <translation>请选择要设置的通道</translation>
    </message>
    <message>
        <source>The Max  selection channels count:%1</source>
        <translation>最多可选择的通道数：%1</translation>
    </message>
    <message>
        <source>The interval time must be %1 to %2 seconds</source>
        <translation>间隔时间必须在%1到%2秒之间</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a whole number from %2 to %3</source>
        <translation>“%1”必须是%2到%3之间的整数</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a text of at most %2 characters</source>
        <translation>“%1”必须是不超过%2个字符的文本</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a list of at most %2 elements</source>
        <translation>“%1”必须是不超过%2个元素的列表</translation>
    </message>
    <message>
        <source>a screen must be an object</source>
        <translation>屏幕必须是一个对象</translation>
    </message>
    <message>
        <source>split %1 is not 1, 4, 9, 16, 25 or 36</source>
        <translation>分屏数%1不是1、4、9、16、25或36</translation>
    </message>
    <message>
        <source>channel &quot;%1&quot; of screen %2 (no longer in the channel list)</source>
        <translation>屏幕%2的通道“%1”（已不在通道列表中）</translation>
    </message>
    <message>
        <source>&quot;channels&quot; must be a list of at most %1 channels</source>
        <translation>“channels”必须是不超过%1个通道的列表</translation>
    </message>
    <message>
        <source>a channel must be an object</source>
        <translation>通道必须是一个对象</translation>
    </message>
    <message>
        <source>a preset needs a name</source>
        <translation>场景需要一个名称</translation>
    </message>
    <message>
        <source>%1 x %2 is more than %3 screens</source>
        <translation>%1 x %2 超过了%3个屏幕</translation>
    </message>
    <message>
        <source>&quot;order&quot; must name each of the %1 screens once</source>
        <translation>“order”必须列出全部%1个屏幕且每个只出现一次</translation>
    </message>
    <message>
        <source>screen %1 is listed twice</source>
        <translation>屏幕%1出现了两次</translation>
    </message>
    <message>
        <source>The file is not a preset file: it is not valid JSON.</source>
        <translation>该文件不是场景文件：不是有效的JSON。</translation>
    </message>
    <message>
        <source>The file is not a Wallgrid preset file.</source>
        <translation>该文件不是Wallgrid场景文件。</translation>
    </message>
    <message>
        <source>The file holds no list of presets.</source>
        <translation>该文件没有场景列表。</translation>
    </message>
    <message>
        <source>the name is used twice</source>
        <translation>名称重复</translation>
    </message>
    <message>
        <source>Preset %1 of the file is damaged: %2</source>
        <translation>文件中的第%1个场景已损坏：%2</translation>
    </message>
    <message>
        <source>the arrangement %1 x %2 (the wall has %3 screens)</source>
        <translation>排列 %1 x %2（电视墙有%3个屏幕）</translation>
    </message>
    <message>
        <source>screen %1 (not on this wall)</source>
        <translation>屏幕%1（不在此电视墙上）</translation>
    </message>
    <message>
        <source>The server could not be saved in %1: %2</source>
        <translation>无法将服务器保存到%1：%2</translation>
    </message>
    <message>
        <source>The server list %1 cannot be written. The servers are shown read-only.</source>
        <translation>服务器列表%1无法写入。服务器以只读方式显示。</translation>
    </message>
    <message>
        <source>Another program is writing to the server list %1. The servers are shown read-only until it has finished.</source>
        <translation>另一个程序正在写入服务器列表%1。在其完成之前，服务器以只读方式显示。</translation>
    </message>
    <message>
        <source>The server list could not be read: %1 is locked by another program. Wallgrid keeps trying and shows the servers once the file is free.</source>
        <translation>无法读取服务器列表：%1被另一个程序锁定。Wallgrid会继续尝试，文件空闲后即显示服务器。</translation>
    </message>
    <message>
        <source>The server list could not be read: %1 is damaged or is not a database. Wallgrid leaves the file as it is and cannot save servers until it is repaired or removed.</source>
        <translation>无法读取服务器列表：%1已损坏或不是数据库。Wallgrid不会改动该文件，在其修复或移除之前无法保存服务器。</translation>
    </message>
    <message>
        <source>Wallgrid cannot start: it cannot make its single-instance lock in the temporary folder %1. Make the folder writable, or point TMPDIR (TEMP on Windows) to one that is.</source>
        <translation>Wallgrid无法启动：无法在临时文件夹%1中创建单实例锁。请使该文件夹可写，或将TMPDIR（Windows上为TEMP）指向可写的文件夹。</translation>
    </message>
    <message>
        <source>Reset the layout: every screen back to one window?</source>
        <translation>重置布局：将每个屏幕恢复为一个窗口？</translation>
    </message>
    <message>
        <source>its channel number %1 is too large</source>
        <translation>通道号 %1 过大</translation>
    </message>
    <message>
        <source>its device id is longer than %1 bytes</source>
        <translation>设备编号超过 %1 个字节</translation>
    </message>
    <message>
        <source>These channels were not sent:</source>
        <translation>以下通道未发送：</translation>
    </message>
    <message>
        <source>%1 (device %2, channel %3): %4</source>
        <translation>%1（设备 %2，通道 %3）：%4</translation>
    </message>
    <message>
        <source>Ticked: %1</source>
        <translation>已勾选：%1</translation>
    </message>
    <message>
        <source>The matrix server refused the request &quot;%1&quot;: %2</source>
        <translation>矩阵服务器拒绝了请求“%1”：%2</translation>
    </message>
</context>
<context>
    <name>WALLGRID::WallPresetsDlg</name>
    <message>
        <source>WallPresets</source>
        <translation>场景</translation>
    </message>
    <message>
        <source>Wall Presets</source>
        <translation>电视墙场景</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>场景名称</translation>
    </message>
    <message>
        <source>Save Wall</source>
        <translation>保存当前墙</translation>
    </message>
    <message>
        <source>Recall</source>
        <translation>调用</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>导入...</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>导出...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The matrix server did not answer: nothing was done.</source>
        <translation>矩阵服务器没有应答：未执行任何操作。</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please select a preset first</source>
        <translation>请先选择一个场景</translation>
    </message>
    <message>
        <source>Please enter a preset name</source>
        <translation>请输入场景名称</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; exists. Overwrite it with the wall as it stands?</source>
        <translation>场景“%1”已存在。是否用当前电视墙覆盖它？</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; could not be saved: the database refused it.</source>
        <translation>场景“%1”无法保存：数据库拒绝写入。</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; saved. The channels of screens %2 were changed at another workstation; recalling the preset leaves them as they are then.</source>
        <translation>场景“%1”已保存。屏幕%2的通道已在其他工作站上更改；调用此场景时这些屏幕的通道保持不变。</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; does not fit this wall and was recalled as far as it fits. Left out: %2</source>
        <translation>场景“%1”与此电视墙不完全匹配，已尽可能调用。未调用：%2</translation>
    </message>
    <message>
        <source>A preset named &quot;%1&quot; exists already</source>
        <translation>名为“%1”的场景已存在</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; could not be renamed: the database refused it.</source>
        <translation>场景“%1”无法重命名：数据库拒绝写入。</translation>
    </message>
    <message>
        <source>Delete preset &quot;%1&quot;?</source>
        <translation>删除场景“%1”？</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; could not be deleted: the database refused it.</source>
        <translation>场景“%1”无法删除：数据库拒绝写入。</translation>
    </message>
    <message>
        <source>Import Presets</source>
        <translation>导入场景</translation>
    </message>
    <message>
        <source>Presets (*.json)</source>
        <translation>场景文件 (*.json)</translation>
    </message>
    <message>
        <source>Export Presets</source>
        <translation>导出场景</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>无法读取该文件。</translation>
    </message>
    <message>
        <source>Nothing was imported. %1</source>
        <translation>未导入任何内容。%1</translation>
    </message>
    <message>
        <source>The file replaces presets of the same name: %1. Go on?</source>
        <translation>该文件将替换同名场景：%1。是否继续？</translation>
    </message>
    <message>
        <source>%1 of %2 presets could not be saved: the database refused them.</source>
        <translation>%2个场景中有%1个无法保存：数据库拒绝写入。</translation>
    </message>
    <message>
        <source>The presets could not be written to %1</source>
        <translation>无法将场景写入%1</translation>
    </message>
</context>
<context>
    <name>WALLGRID::MatrixCellForAdjustVideo</name>
    <message numerus="yes">
        <source>%n channel(s)</source>
        <translation>
            <numerusform>%n 个通道</numerusform>
        </translation>
    </message>
    <message>
        <source>Slide show</source>
        <translation>轮巡</translation>
    </message>
</context>
</TS>
