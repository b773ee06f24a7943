#!/bin/sh
# A tree of real documents to index and search: Debian's documentation packages, unpacked.
#
#   bench/make-real-tree.sh [--large] DIR
#
# Downloads a fixed list of documentation packages with apt-get download (into
# ${XDG_CACHE_HOME:-~/.cache}/marovi/debs, outside the repository; a package already there is
# not downloaded again), unpacks each with dpkg-deb -x into DIR/PACKAGE, unpacks the .gz files
# and removes the symbolic links, then prints the packages' versions and the number of files
# per extension. The default set is about 8,000 files of HTML, Python, text, PDF, spreadsheets
# and images, the size for timing a full index; --large adds packages up to about 50,000 files,
# the size for timing search. DIR must not exist yet; keep it out of the repository.
set -eu
export LC_ALL=C

# 20 packages, about 8,000 files: manuals in HTML and text, Python's documentation and
# examples, PDFs (LaTeX's documentation), gnuplot's demos, spreadsheets and CSV (R's examples).
base="apache2-doc debian-faq debian-policy debian-reference-common debian-reference-en developers-reference
git-doc gnupg gnuplot-doc libgcrypt20-doc maint-guide postgresql-doc-15 python-django-doc python3.11-doc
python3.11-examples r-cran-openxlsx r-cran-readr r-cran-readxl sqlite3-doc texlive-latex-base-doc"
# About 41,500 files more: large HTML references (C++, CMake, pandas, SciPy, scikit-learn,
# Octave, LibreOffice's help), the Debian handbook in its translations, Perl's documentation,
# statsmodels' Python and CSV data.
large="cmake-doc debian-handbook libreoffice-help-en-us libstdc++-12-doc nodejs-doc octave-doc perl-doc
python-pandas-doc python-scipy-doc python-sklearn-doc python3-statsmodels vim-doc"

usage() {
    echo "usage: bench/make-real-tree.sh [--large] DIR" >&2
    exit 2
}

packages=$base
if [ "${1:-}" = --large ]; then
    packages="$base $large"
    shift
fi
[ $# -eq 1 ] || usage
tree=$1
if [ -e "$tree" ]; then
    echo "$tree exists already; give a folder that does not." >&2
    exit 1
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/marovi/debs
mkdir -p "$cache"

cached() {
    ls "$cache/$1"_*.deb 2>/dev/null | head -n 1
}

# The packages of the list that the cache does not hold yet.
missing() {
    for package in $packages; do
        [ -n "$(cached "$package")" ] || printf ' %s' "$package"
    done
}

# apt-get download writes into the folder it runs in; as root it warns that it cannot sandbox
# the download into a folder of root's, which is harmless here.
download() {
    echo "Downloading$1" >&2
    (cd "$cache" && apt-get download $1 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
}

absent=$(missing)
if [ -n "$absent" ]; then
    download "$absent"
    absent=$(missing)
    # A machine whose package lists were never fetched knows no package yet.
    if [ -n "$absent" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update >&2
        download "$absent"
        absent=$(missing)
    fi
    if [ -n "$absent" ]; then
        echo "Could not download$absent; run apt-get update and try again." >&2
        exit 1
    fi
fi

mkdir -p "$tree"
for package in $packages; do
    dpkg-deb -x "$(cached "$package")" "$tree/$package"
done
find "$tree" -type l -delete
# A .gz beside a file of the same name would be unpacked over it: both come from the same
# package, and the order of find is fixed by the names, so the result is the same every time.
find "$tree" -type f -name '*.gz' | sort | while IFS= read -r file; do
    gunzip -fq "$file" 2>/dev/null || true
done
chmod -R u+rwX "$tree"

echo "Packages:"
for package in $packages; do
    basename "$(cached "$package")" .deb | sed 's/^/  /'
done
echo "Files per extension:"
find "$tree" -type f | awk -F/ '
    {
        dot = match($NF, /\.[^.]*$/)
        print (dot > 1 ? tolower(substr($NF, dot + 1)) : "(none)")
    }' | sort | uniq -c | sort -k1,1nr -k2
echo "$(find "$tree" -type f | wc -l) files in $tree"
