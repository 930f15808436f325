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
</context>
</TS>
