# The pixel tests of the stage and the controls (label stage-fonts) again with "Arial" as two
# different fonts: DejaVu Sans (a machine without Arial) and Nimbus Sans (metric-compatible,
# like the real Arial of the operators' machines). What they check must hold for any font.
set -euo pipefail
build=${BUILD_DIR:-build}
scripts/build-labelled "$build" stage-fonts matrixsim
run_as() { # fontconfig file, the family "Arial" must then resolve to
    export FONTCONFIG_FILE=$PWD/scripts/test.d/fonts/$1
    local found
    found=$(fc-match -f '%{family[0]}' Arial)
    [ "$found" = "$2" ] || { echo "Arial resolves to '$found', not '$2'" >&2; exit 1; }
    echo "-- Arial as $2"
    scripts/ctest-in "$build" -L '^stage-fonts$'
}
run_as arial-as-dejavu.conf "DejaVu Sans"
run_as arial-as-nimbus-sans.conf "Nimbus Sans"
