#!/usr/bin/env bash
# The map plug-in exports what the host links against - the module object's accessor, its
# constructor and destructor, the module operations, the meta-object functions and the
# virtual table.
set -euo pipefail
lib=$1
exported=$(nm -D --defined-only "$lib" | awk '{ print $3 }')
demangled=$(printf '%s\n' "$exported" | c++filt)
status=0

# The name the host resolves at run time.
if ! grep -qx '_ZN8ZOCOMMON11ZoSingletonIN15ATLASMOD_MODULE13MapModuleInitEE9_instanceEv' <<<"$exported"; then
    echo "missing: ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapModuleInit>::_instance()"
    status=1
fi

while read -r wanted; do
    if ! grep -qxF "$wanted" <<<"$demangled"; then
        echo "missing: $wanted"
        status=1
    fi
done <<'EOF_WANTED'
ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapModuleInit>::_instance()::instance
ATLASMOD_MODULE::MapModuleInit::MapModuleInit(QObject*)
ATLASMOD_MODULE::MapModuleInit::~MapModuleInit()
ATLASMOD_MODULE::MapModuleInit::moduleInit()
ATLASMOD_MODULE::MapModuleInit::recoveryToInitialState()
ATLASMOD_MODULE::MapModuleInit::init()
ATLASMOD_MODULE::MapModuleInit::metaObject() const
ATLASMOD_MODULE::MapModuleInit::qt_metacast(char const*)
ATLASMOD_MODULE::MapModuleInit::qt_metacall(QMetaObject::Call, int, void**)
ATLASMOD_MODULE::MapModuleInit::staticMetaObject
vtable for ATLASMOD_MODULE::MapModuleInit
EOF_WANTED

[ $status -eq 0 ] && echo "exports as the host expects"
exit $status
