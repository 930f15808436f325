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
</TS>
