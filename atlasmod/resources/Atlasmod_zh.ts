<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ATLASMOD_MODULE::MapViewerDlg</name>
    <message>
        <location filename="../mapviewerdlg.ui" line="14"/>
        <source>MapViewerDlg</source>
        <translation>电子地图</translation>
    </message>
</context>
</TS>
