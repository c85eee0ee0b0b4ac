#!/usr/bin/env bash
# The command line as a user meets it: every command of the contract with
# its options after the book, before it and between its arguments gives the
# same output; the exit codes (0 done, 1 the book or the engine failed, 2 a
# usage error) and their messages; each command's --help; and the progress
# line, shown on a terminal only.
# Usage: command_line_test.sh SORVEL_CLI [CORPUS_DIR]
set -u
cli=$1
corpus=${2:-}
fail() { echo "FAIL: $*" >&2; status=1; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The books: corpus ones when there, else made ones.
epub=$corpus/epub/childrens-literature.epub entry=EPUB/s04.xhtml word=Fairy
if [ ! -f "$epub" ]; then
  epub=$work/made.epub entry=a.xhtml word=fox
  python3 - "$epub" <<'PY' || { echo "no python3 to make a book: skipped"; exit 0; }
import sys, zipfile
words = "the quick brown fox jumps over the lazy dog and keeps running far away".split()
paras = "".join("<p>%d %s</p>" % (i, " ".join(words[(i + k) % len(words)] for k in range(40)))
                for i in range(30))
opf = """<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">made</dc:identifier>
<dc:title>Made</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
<item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>
<item id="s" href="s.css" media-type="text/css"/></manifest>
<spine><itemref idref="a"/><itemref idref="b"/></spine></package>"""
def page(body):
    return ('<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title>'
            '<link rel="stylesheet" href="s.css"/></head><body>%s</body></html>' % body)
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", """<?xml version="1.0"?><container version="1.0"
xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="p.opf"
media-type="application/oebps-package+xml"/></rootfiles></container>""")
    z.writestr("p.opf", opf)
    z.writestr("s.css", "p { text-indent: 2em } .hidden { display: none }")
    z.writestr("a.xhtml", page("<h1>One</h1>" + paras))
    z.writestr("b.xhtml", page('<h1>Two</h1><p class="hidden">hidden</p>' + paras))
PY
fi
txt=$corpus/txt/en_utf-8.txt
if [ ! -f "$txt" ]; then
  txt=$work/made.txt
  for i in $(seq 1 200); do echo "Line $i of a made book about Europe, long enough to wrap once."; done >"$txt"
fi
pdf=$corpus/pdf/tracemonkey.pdf
enc=$corpus/pdf/qpdf-c-r4.pdf
[ -f "$pdf" ] || echo "no corpus: the PDF rows skipped"

# KIND | COMMAND | ARGUMENTS AFTER THE BOOK (@ is the run's own folder) | OPTIONS
cases="
epub|info||
epub|entries||
epub|extract|$entry|
epub|pages||--size 300x400 --font-size 20 --margin 10
epub|page-text||--size 500x700 --dpi 120 --margin 30
epub|book-text||--no-css
epub|structure|$entry|--no-css --text
epub|find|$word|
epub|css||
epub|render|1 @/one.png|--size 300x400 --margin 0
epub|render|2 @/p%d.png|--pages 2-3 --dpi 144 --font-size 12
txt|info||
txt|pages||--size 300x400 --font-size 20 --margin 10
txt|render|1 @/one.png|--size 300x400 --margin 40
txt|render|1 @/p%d.png|--pages 1-2 --dpi 120 --size 300x400
txt|book-text||--no-css
txt|find|Europe|
pdf|info||
pdf|pages||--reflow --size 500x600 --margin 30
pdf|pages||--size 300x400 --font-size 20
pdf|render|1 @/one.png|--dpi 48
pdf|render|3 @/one.png|--reflow --size 400x500 --font-size 20 --margin 20
pdf|render|1 @/p%d.png|--pages 1-2 --dpi 30 --margin 10
pdf|page-text||--reflow --margin 40
pdf|page-text||--dpi 72
pdf|book-text||--no-css
pdf|find|TraceMonkey|
enc|info||--password user2
enc|pages||--password user2
enc|find|a|--password user2
"

# Runs one form into its folder: exit code, output, errors and files.
run() {  # FORM ARGS...
  local form=$1
  shift
  rm -rf "${work:?}/$form"
  mkdir -p "$work/$form"
  "$cli" "$@" >"$work/$form.out" 2>"$work/$form.err"
  echo $? >"$work/$form.rc"
}

n=0
while IFS='|' read -r kind command rest opts; do
  [ -n "$kind" ] || continue
  case $kind in epub) book=$epub ;; txt) book=$txt ;; pdf) book=$pdf ;; enc) book=$enc ;; esac
  [ -f "$book" ] || continue
  n=$((n + 1))
  read -r -a o <<<"$opts"
  for form in after before between; do
    read -r -a a <<<"${rest//@/$work/$form}"
    case $form in
      after) run $form "$command" "$book" "${a[@]}" "${o[@]}" ;;
      before) run $form "$command" "${o[@]}" "$book" "${a[@]}" ;;
      # Options between the book and the later arguments, if any.
      between) run $form "$command" "$book" "${o[@]}" "${a[@]}" ;;
    esac
  done
  what="$kind $command $rest $opts"
  [ "$(cat "$work/after.rc")" = 0 ] || fail "$what: exit $(cat "$work/after.rc"): $(head -3 "$work/after.err")"
  [ ! -s "$work/after.err" ] || fail "$what: wrote errors: $(head -3 "$work/after.err")"
  [ -s "$work/after.out" ] || ls "$work/after/"* >/dev/null 2>&1 || fail "$what: no output"
  for form in before between; do
    cmp -s "$work/after.rc" "$work/$form.rc" || fail "$what: exit $(cat "$work/$form.rc") with the options $form"
    cmp -s "$work/after.out" "$work/$form.out" || fail "$what: output differs with the options $form"
    cmp -s "$work/after.err" "$work/$form.err" || fail "$what: errors differ with the options $form"
    diff -r "$work/after" "$work/$form" >/dev/null || fail "$what: files differ with the options $form"
  done
done <<<"$cases"
[ $n -gt 0 ] || fail "no row ran"

# A ZIP file that is no EPUB, and a file that starts as a PDF and is none.
python3 - "$work/plain.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("a.txt", "hi")
PY
printf '%%PDF-1.4\nnothing more\n' >"$work/broken.pdf"

# Exit codes. CODE | ARGUMENTS (@E the EPUB, @T the text, @X a missing
# path, @C the encrypted PDF, @W the scratch folder, holding plain.zip and
# broken.pdf) | what the errors hold
codes="
0|help|
0|--help|
0|help pages|
2|help nope|unknown command 'nope'
2|help pages render|help takes one command
2||usage: sorvel-cli COMMAND
2|nope @E|unknown command 'nope'
2|pages @E --bogus|unknown option '--bogus'
2|pages @E -x|unknown option '-x'
2|pages @E --no-css|unknown option '--no-css'
2|pages @E --size|--size needs a value
2|pages @E --size 0x10|bad value for --size
2|pages @E --size=300x400x2|bad value for --size
2|book-text @E --no-css=yes|--no-css takes no value
2|pages @E --reflow|--reflow does not apply to this kind of book
2|info @T --password x|--password does not apply to this kind of book
2|render @E 1|render needs BOOK PAGE OUT.png
2|render @E 0 @W/x.png|PAGE must be a page number from 1
2|info @E extra|unexpected argument 'extra'
2|book-text @E -- --no-css|unexpected argument
2|render @E 1 @W/x.png --pages 1-2|--pages needs %d
2|pages @T --margin 300|leaves no room
1|info @X|cannot open @X: 2002, no such file or folder
1|pages @X|cannot open @X: 2002, no such file or folder
1|book-text @X|cannot open @X: 2002, no such file or folder
1|render @E 100000 @W/x.png|pages
1|extract @E no/such/entry|cannot find no/such/entry in @E: 1, no such entry
1|page-text @T|page-text reads EPUB and PDF books
1|info @W/plain.zip|cannot open @W/plain.zip: 1, no engine reads this kind of book
1|pages @W/plain.zip|cannot open @W/plain.zip: 1, no engine reads this kind of book
1|info @W/broken.pdf|cannot open @W/broken.pdf: 1, not a PDF the engine can read
1|book-text @W/broken.pdf|cannot open @W/broken.pdf: 1, not a PDF the engine can read
1|info @C|cannot open @C: 1012, a password is needed
1|info @C --password wrong|cannot open @C: 1013, the password is wrong
0|find @E -- --no-css|
0|pages --size=300x400 @E --margin=12|
0|find @T -5|
"
while IFS='|' read -r code args expected; do
  [ -n "$code" ] || continue
  case "$args $expected" in *@C*) [ -f "$enc" ] || continue ;; esac
  args=${args//@E/$epub}; args=${args//@T/$txt}; args=${args//@X/$work/missing.epub}
  args=${args//@C/$enc}; args=${args//@W/$work}
  expected=${expected//@E/$epub}; expected=${expected//@X/$work/missing.epub}; expected=${expected//@C/$enc}
  expected=${expected//@W/$work}
  read -r -a a <<<"$args"
  "$cli" "${a[@]}" >"$work/out" 2>"$work/err"
  rc=$?
  [ $rc = "$code" ] || { fail "'$args': exit $rc, not $code: $(head -2 "$work/err")"; continue; }
  [ -z "$expected" ] || grep -qF -- "$expected" "$work/err" || fail "'$args': errors lack \"$expected\": $(head -2 "$work/err")"
  if [ "$code" = 2 ]; then
    grep -q '^usage: sorvel-cli' "$work/err" || case $expected in
      *"bad value"* | *"must be"* | *"needs %d"* | *"no room"*) ;;  # a value, not the form, is wrong
      *) fail "'$args': no usage printed" ;; esac
    [ ! -s "$work/out" ] || fail "'$args': a usage error wrote output"
  fi
done <<<"$codes"

# Each command's usage: help COMMAND, COMMAND --help and COMMAND BOOK --help
# print it alike, with the options the contract gives it.
help_rows="
info|--password
pages|--size --font-size --dpi --margin --reflow --password
render|--pages --size --font-size --dpi --margin --reflow --password
book-text|--no-css --password
page-text|--size --font-size --dpi --margin --reflow --password
structure|--no-css --text
find|--password
css|
entries|
extract|
text|
layout|--vertical
formula|
"
"$cli" help >"$work/all" || fail "help exited non-zero"
while IFS='|' read -r command options; do
  [ -n "$command" ] || continue
  grep -q "^  $command " "$work/all" || fail "help does not list $command"
  "$cli" help "$command" >"$work/h1" 2>&1 || fail "help $command exited non-zero"
  "$cli" "$command" --help >"$work/h2" 2>&1 || fail "$command --help exited non-zero"
  "$cli" "$command" "$epub" -h >"$work/h3" 2>&1 || fail "$command BOOK -h exited non-zero"
  cmp -s "$work/h1" "$work/h2" && cmp -s "$work/h1" "$work/h3" || fail "$command: the help forms differ"
  head -1 "$work/h1" | grep -q "^usage: sorvel-cli $command " || fail "$command: usage line: $(head -1 "$work/h1")"
  for option in $options; do
    grep -q -- "^  $option\b" "$work/h1" || fail "$command --help does not name $option"
  done
  # The options a command lists are all it takes.
  listed=$(grep -o -- '^  --[a-z-]*' "$work/h1" | tr -d ' ' | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' $options | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$listed" = "$wanted" ] || fail "$command lists '$listed', not '$wanted'"
done <<<"$help_rows"

# The progress line: on standard error when it is a terminal, cleared at the
# end; none when the output itself goes to the terminal as it is made.
if command -v python3 >/dev/null; then
  on_terminal() {  # MODE (err: only standard error on the terminal; both) COMMAND...
    python3 - "$work/pty.out" "$@" <<'PY'
import os, pty, subprocess, sys
out_path, mode, args = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = pty.openpty()
with open(out_path, "wb") as out:
    p = subprocess.Popen(args, stdout=slave if mode == "both" else out, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    sys.exit_code = p.wait()
sys.stdout.write(seen.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "<CR>"))
PY
  }
  name=$(basename "$epub")
  got=$(on_terminal err "$cli" pages "$epub")
  case $got in "<CR>sorvel-cli: $name: "*" chapters"*"<CR>") ;; *) fail "pages: progress on a terminal: '$got'" ;; esac
  cmp -s "$work/pty.out" <("$cli" pages "$epub") || fail "pages: the output differs with a terminal"
  got=$(on_terminal err "$cli" book-text "$epub")
  case $got in *"sorvel-cli: $name: "*) ;; *) fail "book-text: no progress on a terminal: '$got'" ;; esac
  got=$(on_terminal both "$cli" book-text "$epub")
  case $got in *"sorvel-cli: $name:"*) fail "book-text: a progress line among the text on a terminal" ;; esac
  got=$(on_terminal err "$cli" pages "$txt" --size 200x200)
  case $got in "<CR>sorvel-cli: $(basename "$txt"): "*"%"*"<CR>") ;; *) fail "text pages: progress: '$got'" ;; esac
  if [ -f "$pdf" ]; then
    got=$(on_terminal err "$cli" page-text "$pdf")
    case $got in *"sorvel-cli: tracemonkey.pdf: "*" of 14 pages"*) ;; *) fail "PDF page-text: progress: '$got'" ;; esac
  fi
  # Not a terminal: nothing on standard error (the rows above hold it for
  # every command, run with standard error into a file).
fi
[ $status -eq 0 ] && echo "command line checks passed ($n rows)"
exit $status
