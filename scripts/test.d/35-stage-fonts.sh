# The stage's pixel tests again with "Arial" as two different fonts: DejaVu Sans (a machine
# without Arial) and Nimbus Sans (metric-compatible, like the real Arial of the operators'
# machines). Cell numbers and looks must hold whichever font is installed.
set -euo pipefail
build=${BUILD_DIR:-build}
tests='^tst_(matrixcell|adjustmatrixcellnumwt|adjustmatrixcellvideowt|matrixcellsstage|splitscreenwt|wallgridwt)$'
run_as() { # fontconfig file, the family "Arial" must then resolve to
    export FONTCONFIG_FILE=$PWD/scripts/test.d/fonts/$1
    local found
    found=$(fc-match -f '%{family[0]}' Arial)
    [ "$found" = "$2" ] || { echo "Arial resolves to '$found', not '$2'" >&2; exit 1; }
    echo "-- Arial as $2"
    scripts/ctest-in "$build" -R "$tests"
}
run_as arial-as-dejavu.conf "DejaVu Sans"
run_as arial-as-nimbus-sans.conf "Nimbus Sans"
