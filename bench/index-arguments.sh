# Sourced by the scripts that index a tree with marovi-index, which take BUILD_DIR and TREE
# first (not part of the test run).
#
#   index_arguments USAGE TARGET_ADVICE "$@"
#
# Sets build and tree to the absolute paths of the first two arguments and tool to the
# build's marovi-index. Without both arguments it prints USAGE and exits with status 2;
# without the tool, it asks to build TARGET_ADVICE and exits with status 1.
index_arguments() {
    usage=$1
    advice=$2
    shift 2
    [ $# -ge 2 ] || {
        echo "usage: $usage" >&2
        exit 2
    }
    build=$(cd "$1" && pwd)
    tree=$(cd "$2" && pwd)
    tool=$build/src/App/marovi-index
    [ -x "$tool" ] || {
        echo "No $tool: build $advice first." >&2
        exit 1
    }
}
