<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ALARMHOST::HostWindow</name>
    <message>
        <location filename="../hostwindow.ui" line="14"/>
        <source>Alarm Client</source>
        <translation>报警客户端</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="33"/>
        <source>Site</source>
        <translation>站点</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="38"/>
        <source>Identifier</source>
        <translation>编号</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="61"/>
        <location filename="../hostwindow.cpp" line="0"/>
        <source>Pick a channel</source>
        <translation>请选择通道</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="68"/>
        <source>Voice Call</source>
        <translation>语音对讲</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="75"/>
        <source>Video Sound</source>
        <translation>视频声音</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="92"/>
        <source>Map</source>
        <translation>电子地图</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="99"/>
        <source>Return to Initial State</source>
        <translation>恢复初始状态</translation>
    </message>
    <message>
        <location filename="../hostwindow.ui" line="121"/>
        <source>Modules</source>
        <translation>模块</translation>
    </message>
    <message>
        <location filename="../hostwindow.cpp" line="0"/>
        <source>%1: loaded (%2)</source>
        <translation>%1：已加载（%2）</translation>
    </message>
    <message>
        <location filename="../hostwindow.cpp" line="0"/>
        <source>%1: not loaded - %2</source>
        <translation>%1：未加载 - %2</translation>
    </message>
    <message>
        <location filename="../hostwindow.cpp" line="0"/>
        <source>Videos with sound: %1</source>
        <translation>有声视频：%1</translation>
    </message>
</context>
<context>
    <name>ALARMHOST::AlarmHost</name>
    <message>
        <location filename="../alarmhost.cpp"/>
        <source>no such module (known: %1)</source>
        <translation>没有此模块（已知模块：%1）</translation>
    </message>
</context>
</TS>
