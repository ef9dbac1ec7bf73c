#!/usr/bin/env bash
# Lays out a Talvo site in SITE_DIR and writes its lighttpd configuration:
#   SITE_DIR/www       document root: the programs of BIN_DIR (linked), the
#                      index page, style sheets, icons and advertisement
#                      banners, ".maindir" and "Temp/"
#   SITE_DIR/data      the main directory: Menu/ and the menus' data directories
#   SITE_DIR/run       server logs, pid file and upload buffers
#   SITE_DIR/lighttpd.conf
# Run again over an existing site, it refreshes everything but the data.
# Texts are kept in UTF-8 here and written in EUC-KR, like every page.
# Usage: layout-site.sh BIN_DIR SITE_DIR PORT
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 BIN_DIR SITE_DIR PORT" >&2
  exit 2
fi
web=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
mkdir -p "$2"
site=$(cd "$2" && pwd)
port=$3

www=$site/www data=$site/data
mkdir -p "$www/Temp" "$data/Menu" "$site/run"

# Static files: HTML and menu files converted to EUC-KR, the rest copied.
to_euc_kr() { iconv -f UTF-8 -t EUC-KR "$1" | sed "s|@MAINDIR@|$data|g" > "$2"; }
for f in "$web"/site/www/*; do
  case $f in
    *.html) to_euc_kr "$f" "$www/$(basename "$f")" ;;
    *) cp "$f" "$www/" ;;
  esac
done
python3 "$web/make_images.py" "$www"

# Programs: every CGI program built so far but the diagnostic qecho.cgi,
# which echoes every cookie of the request and is never served; a link left
# by an earlier layout goes.
for program in "$bin"/*.cgi; do
  name=$(basename "$program")
  if [[ -e $program && $name != qecho.cgi ]]; then ln -sfn "$program" "$www/$name"; fi
done
rm -f "$www/qecho.cgi"
echo "$data" > "$www/.maindir"

# Menus and their data directories (a file-archive board keeps its uploads
# in File/); a menu whose DIRECTORY names another menu's data shares it.
for f in "$web"/site/Menu/*; do
  menu=$(basename "$f")
  to_euc_kr "$f" "$data/Menu/$menu"
  if ! grep -q "^DIRECTORY=." "$f"; then
    mkdir -p "$data/$menu"
    if grep -q "^CGI=vadi" "$f"; then mkdir -p "$data/$menu/File"; fi
  fi
done

sed -e "s|@SITE@|$site|g" -e "s|@PORT@|$port|g" "$web/lighttpd.conf.in" > "$site/lighttpd.conf"
