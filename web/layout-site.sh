#!/usr/bin/env bash
# Lays out a Talvo site in SITE_DIR and writes its lighttpd configuration:
#   SITE_DIR/www       document root: the programs of BIN_DIR (linked), the
#                      index page, style sheets, icons and advertisement
#                      banners, ".maindir" and "Temp/"
#   SITE_DIR/data      the main directory: Menu/, the menus' data directories
#                      and the member table of the stand-in members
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
# Images: those the build drew (BIN_DIR/../www), or drawn here.
if [[ -d $bin/../www/Icon && -d $bin/../www/ad ]]; then
  cp -R "$bin/../www/Icon" "$bin/../www/ad" "$www/"
else
  python3 "$web/make_images.py" "$www"
fi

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

# Members: the site's member system is outside the suite. The stand-in
# members of the index page (password "talvo") come from a small old member
# file that the data patch imports into the member table, as on a site
# upgraded from an older release.
if [[ ! -e $data/usermain.dbf && -x $bin/talvoPatch09.cgi ]]; then
  python3 - "$data/.user" <<'PY'
import struct, sys
members = [('kim', 'imktgT8MNn5ho', '김철수', 'kim@example.com', 9),
           ('lee', 'eeh3BmwhBGwgA', '이영희', 'lee@example.com', 3)]
with open(sys.argv[1], 'wb') as f:
    for uid, passwd, name, email, level in members:
        f.write(uid.encode().ljust(9, b'\0') + passwd.encode().ljust(15, b'\0') +
                name.encode('euc-kr').ljust(17, b'\0') + email.encode().ljust(43, b'\0') +
                struct.pack('>i', level))
PY
  # The patch answers with an alert page and exit status 1 even when done.
  (cd "$www" && env -i REQUEST_METHOD=GET QUERY_STRING= HTTP_COOKIE=ULEVEL=9 \
     ./talvoPatch09.cgi > /dev/null) || true
  [[ -e $data/usermain.dbf ]] || echo "layout-site.sh: the data patch made no member table" >&2
fi

sed -e "s|@SITE@|$site|g" -e "s|@PORT@|$port|g" "$web/lighttpd.conf.in" > "$site/lighttpd.conf"
