<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>TALKMOD_MODULE::VoiceCallDlg</name>
    <message>
        <location filename="../voicecalldlg.ui" line="26"/>
        <source>VoiceCallDlg</source>
        <translation>语音对讲</translation>
    </message>
    <message>
        <location filename="../voicecalldlg.cpp"/>
        <source>Device offline</source>
        <translation>设备离线</translation>
    </message>
    <message>
        <location filename="../voicecalldlg.cpp"/>
        <source>Call could not be set up</source>
        <translation>对讲建立失败</translation>
    </message>
    <message>
        <location filename="../voicecalldlg.cpp"/>
        <source>Call lost</source>
        <translation>对讲连接已断开</translation>
    </message>
</context>
</TS>
