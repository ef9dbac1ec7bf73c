#!/usr/bin/env bash
# Lays out a Talvo site in SITE_DIR and writes its lighttpd configuration:
#   SITE_DIR/www       document root: the programs of BIN_DIR (linked), the
#                      index page, style sheets, icons and advertisement
#                      banners, ".maindir" and "Temp/"
#   SITE_DIR/data      the main directory: Menu/, the menus' data directories,
#                      the member table of the stand-in members and the
#                      member key ".memberkey" that signs their cookies
#   SITE_DIR/run       server logs, pid file and upload buffers
#   SITE_DIR/lighttpd.conf
# Run again over an existing site, it refreshes everything but the data.
# Texts are kept in UTF-8 here and written in EUC-KR, like every page.
# With --no-member-key the site has no member key: its programs then take
# the member cookies unsigned, as on a site whose member system cannot sign.
# Usage: layout-site.sh BIN_DIR SITE_DIR PORT [--no-member-key]
set -euo pipefail
if (($# < 3 || $# > 4)) || { (($# == 4)) && [[ $4 != --no-member-key ]]; }; then
  echo "usage: $0 BIN_DIR SITE_DIR PORT [--no-member-key]" >&2
  exit 2
fi
member_key=yes
(($# == 4)) && member_key=no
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
# The stand-in member system of the index page's member buttons.
sed "s|@BIN@|$bin|g" "$web/demo-login.cgi.in" > "$www/login.cgi"
chmod 755 "$www/login.cgi"

# The member key: 32 random bytes that only the programs' user may read.
# A key laid out before is kept, so that signed cookies stay valid.
if [[ $member_key == yes ]]; then
  if [[ ! -x $bin/member-cookie ]]; then
    echo "layout-site.sh: $bin/member-cookie is needed to sign the members' cookies" >&2
    exit 1
  fi
  if [[ ! -s $data/.memberkey ]]; then
    (umask 077 && head -c 32 /dev/urandom > "$data/.memberkey")
  fi
  chmod 600 "$data/.memberkey"
else
  rm -f "$data/.memberkey"
fi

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
  # The patch answers with an alert page and exit status 1 even when done;
  # it runs for an administrator, whose cookies are signed when there is a key.
  administrator="UID=layout; ULEVEL=9"
  if [[ $member_key == yes ]]; then
    administrator=$("$bin/member-cookie" --header --seconds 60 "$data" layout "" "" 9)
  fi
  (cd "$www" && env -i REQUEST_METHOD=GET QUERY_STRING= HTTP_COOKIE="$administrator" \
     ./talvoPatch09.cgi > /dev/null) || true
  [[ -e $data/usermain.dbf ]] || echo "layout-site.sh: the data patch made no member table" >&2
fi

sed -e "s|@SITE@|$site|g" -e "s|@PORT@|$port|g" "$web/lighttpd.conf.in" > "$site/lighttpd.conf"
