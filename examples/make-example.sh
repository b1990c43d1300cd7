#!/bin/bash
# Renders examples/fax.tif, the example fax of the README: three pages of
# text as a fax machine would send them, 1728 pixels wide at 204 x 196 dpi
# ("fine" resolution), CCITT Group 4 (T.6) coded. With "normal" as second
# argument the same pages come at 204 x 98 dpi, half as many rows, as faxes
# sent in normal resolution do. Needs ghostscript.
#
# usage: examples/make-example.sh [output.tif [fine|normal]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/fax.tif}
case ${2:-fine} in
  fine) resolution=204x196 size=1728x2200 ;;
  normal) resolution=204x98 size=1728x1100 ;;
  *) echo "make-example.sh: the resolution is fine or normal, not $2" >&2; exit 2 ;;
esac
command -v gs >/dev/null || { echo "make-example.sh: needs ghostscript (apt-get install ghostscript)" >&2; exit 2; }

gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiffg4 -r$resolution -g$size \
   -dFIXEDMEDIA -dPDFFitPage -sOutputFile="$out" - <<'PS'
%!PS
% A page is 8.47 x 11.22 inches (1728 x 2200 pixels at 204 x 196 dpi).
/pagewidth 610 def
/lm 54 def
/y 0 def
/font { findfont exch scalefont setfont } def
/line { lm y moveto show /y y 16 sub def } def
/gap { y exch sub /y exch def } def
/rule { lm y moveto pagewidth lm sub y lineto 0.6 setlinewidth stroke 12 gap } def
/header {
  /y 770 def
  22 /Helvetica-Bold font (FAX MESSAGE) line 8 gap
  10 /Helvetica font
  (From: Harbour Office, fax +49 40 555 0100) line
  (To:   Inland Depot, fax +49 511 555 0177) line
  (Page ) exch concatstrings line
  4 gap rule
  11 /Times-Roman font
} def
/concatstrings { exch dup length 2 index length add string dup dup 4 2 roll copy length 4 -1 roll putinterval } def

(1 of 3) header
(Subject: delivery of the spring shipment) line 8 gap
(Dear colleagues,) line 8 gap
(the containers for the spring shipment arrived this morning and have) line
(cleared customs. We ask you to collect them before the end of the week;) line
(the quay is needed again from Monday on.) line 8 gap
(Containers ready for collection:) line 4 gap
10 /Courier font
(  MSCU 401 2277   timber, 18.2 t      bay 14) line
(  MSCU 401 2283   timber, 17.9 t      bay 14) line
(  TGHU 883 0012   machine parts, 9 t  bay 15) line
(  TGHU 883 0044   machine parts, 11 t bay 15) line
11 /Times-Roman font 8 gap
(Please bring the release papers; the gate closes at 18:00.) line
40 gap
gsave lm y moveto 0 -120 rlineto 240 0 rlineto 0 120 rlineto closepath 1 setlinewidth stroke grestore
lm 10 add y 20 sub moveto (Signature and stamp) show
showpage

(2 of 3) header
(Site plan) line 8 gap
% A small drawing: thin lines and filled shapes survive both sets.
gsave
0.4 setlinewidth
lm 320 moveto 500 0 rlineto 0 300 rlineto -500 0 rlineto closepath stroke
0 1 9 { /i exch def lm 20 add i 48 mul add 340 moveto 0 80 rlineto stroke } for
lm 300 add 500 50 0 360 arc fill
lm 60 add 560 moveto (Bays 10 - 19) show
lm 282 add 570 moveto (Crane) show
3 setlinewidth lm 40 add 380 moveto 400 0 rlineto stroke
grestore
/y 296 def
(The drawing shows the quay with the bays numbered from the west. The) line
(crane works bays 14 and 15 until Thursday noon.) line
showpage

(3 of 3) header
(Opening hours of the gate) line 8 gap
10 /Courier font
(  Monday - Friday   06:00 - 18:00) line
(  Saturday          07:00 - 12:00) line
(  Sunday            closed) line
11 /Times-Roman font 8 gap
(In case of questions call the harbour office. Kind regards,) line 20 gap
14 /Times-Italic font (The harbour office) line
6 /Helvetica font 30 gap
(This small print checks that fine text stays legible in the small set.) line
showpage
PS
echo "wrote $out"
