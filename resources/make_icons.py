# Writes the program's own line icons (resources/icons/*.svg): a 24-unit grid, one stroke width,
# dark grey and one accent colour (green and red for buying and selling). Run: python3 resources/make_icons.py
import math, os, sys
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "icons")
INK = "#3c3c3c"; ACC = "#1565c0"; BUY = "#2e7d32"; SELL = "#c62828"; W = 1.5
def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            f'fill="none" stroke="{INK}" stroke-width="{W}" stroke-linecap="round" stroke-linejoin="round">\n'
            + body + '</svg>\n')
def p(d, c=INK, fill="none", w=None, extra=""):
    sw = f' stroke-width="{w}"' if w else ""
    return f'<path d="{d}" stroke="{c}" fill="{fill}"{sw}{extra}/>\n'
def acc(d, fill="none", w=None): return p(d, ACC, fill, w)
def circ(cx, cy, r, c=INK, fill="none"): return f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke="{c}" fill="{fill}"/>\n'
def ell(cx, cy, rx, ry, c=INK, fill="none"): return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" stroke="{c}" fill="{fill}"/>\n'
def rect(x, y, w, h, c=INK, fill="none", r=0): return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" stroke="{c}" fill="{fill}"/>\n'
def dot(cx, cy, c=INK, r=1.1): return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}" stroke="none"/>\n'
def small(body, s=0.72):
    # the main glyph drawn smaller at the top left, leaving the bottom right to a badge
    return f'<g transform="scale({s})" stroke-width="{W/s:.3f}">\n{body}</g>\n'
def badge_bg(cx=18, cy=18, r=5.6): return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#ffffff" stroke="none"/>\n'
def plus(cx=18, cy=18): return badge_bg(cx, cy) + acc(f"M{cx} {cy-4}v8M{cx-4} {cy}h8", w=2)
def openarrow(cx=18, cy=18): return badge_bg(cx, cy) + acc(f"M{cx-3.5} {cy+3.5}L{cx+3} {cy-3}M{cx-1.5} {cy-3.5}h5v5", w=2)
def xmark(cx=18, cy=18, c=ACC): return badge_bg(cx, cy) + p(f"M{cx-3} {cy-3}l6 6M{cx+3} {cy-3}l-6 6", c, w=2)
def gear_badge(cx=18, cy=18):
    b = badge_bg(cx, cy, 6)
    spokes = "".join(f"M{cx+3.2*math.cos(a):.2f} {cy+3.2*math.sin(a):.2f}L{cx+4.8*math.cos(a):.2f} {cy+4.8*math.sin(a):.2f}"
                     for a in [i*math.pi/4 for i in range(8)])
    return b + circ(cx, cy, 2.6, ACC) + acc(spokes, w=1.6)
def digit_badge(n, cx=18, cy=18):
    # a numeral drawn with strokes in a filled accent disc
    x0, y0, w, h = cx-1.8, cy-3, 3.6, 6
    g = {1: f"M{cx-1} {y0+1}L{cx} {y0}V{y0+h}",
         2: f"M{x0} {y0+1}Q{cx} {y0-1} {x0+w} {y0+1.4}Q{x0+w} {cy} {x0} {y0+h}H{x0+w}",
         3: f"M{x0} {y0}H{x0+w}L{cx} {cy-0.6}Q{x0+w+0.6} {cy+0.4} {x0+w-0.4} {y0+h-0.8}Q{cx} {y0+h+0.6} {x0} {y0+h-0.8}",
         4: f"M{x0+w-0.8} {y0+h}V{y0}L{x0} {cy+1}H{x0+w}"}[n]
    return f'<circle cx="{cx}" cy="{cy}" r="5.6" fill="{ACC}" stroke="#ffffff" stroke-width="1"/>\n' + p(g, "#ffffff", w=1.5)
# letters for the period units, in a box around (12, 15.5)
def letter(ch, cx=12, cy=15, c=ACC, s=1.0):
    a, b = 3.0*s, 3.5*s  # half width, half height
    L, R, T, B = cx-a, cx+a, cy-b, cy+b
    d = {"Y": f"M{L} {T}L{cx} {cy}L{R} {T}M{cx} {cy}V{B}",
         "Q": f"M{cx} {T}C{L-1} {T} {L-1} {B} {cx} {B}C{R+1} {B} {R+1} {T} {cx} {T}zM{cx+0.6} {cy+1.2}L{R+0.6} {B+0.8}",
         "M": f"M{L} {B}V{T}L{cx} {cy+1}L{R} {T}V{B}",
         "W": f"M{L-0.5} {T}L{cx-1.6} {B}L{cx} {cy-0.6}L{cx+1.6} {B}L{R+0.5} {T}",
         "D": f"M{L+0.5} {T}V{B}H{cx}C{R+1} {B} {R+1} {T} {cx} {T}z",
         "A": f"M{L} {B}L{cx} {T}L{R} {B}M{L+1.4} {cy+1.2}H{R-1.4}",
         "T": f"M{L} {T}H{R}M{cx} {T}V{B}",
         "Z": f"M{L} {T}H{R}L{L} {B}H{R}"}[ch]
    return p(d, c, w=1.8)
def calendar(): return rect(3.25, 5, 17.5, 15.75, r=1.5) + p("M3.25 9.5h17.5M8 3v4M16 3v4")
def doc(): return p("M5 2.75h9.25l4.75 4.75V21.25H5zM14.25 2.75V7.5H19")
def folder(): return p("M2.75 19.25V4.75h6.5l2 2.5h9.5v12z")
def frame(): return rect(2.75, 3.75, 18.5, 16.5, r=1.5)
def candles(x0=5, c=INK):
    return (p(f"M{x0+1} 6v12M{x0+6} 4v11M{x0+11} 9v10", c) +
            rect(x0, 8.5, 2, 6, c, "#ffffff") + rect(x0+5, 6.5, 2, 5, c, "#ffffff") + rect(x0+10, 11, 2, 5.5, c, "#ffffff"))
def floppy(): return p("M4 3.75h12.5l3.5 3.5v13H4z") + p("M8 3.75v4.5h7v-4.5M7 20.25v-6.5h10v6.5")
def cylinder(): return ell(12, 5.5, 7.5, 2.75) + p("M4.5 5.5v13c0 1.5 3.4 2.75 7.5 2.75s7.5-1.25 7.5-2.75v-13M4.5 12c0 1.5 3.4 2.75 7.5 2.75s7.5-1.25 7.5-2.75")
def briefcase(): return rect(3, 7.5, 18, 13, r=1.5) + p("M9 7.5V5h6v2.5M3 13h18")
def model(): return circ(6, 6.5, 2.5) + circ(18, 6.5, 2.5) + circ(12, 18, 2.5) + p("M8.2 7.8l2.6 8M15.8 7.8l-2.6 8M8.5 6.5h7")
def script(): return doc() + p("M10 12l-2.5 2.5L10 17M14 12l2.5 2.5L14 17", ACC)
def terminal(): return rect(2.75, 4.25, 18.5, 15.5, r=1.5) + p("M6.5 9.5l3 2.5-3 2.5M11.5 15h5", ACC)
def magnifier(cx=10, cy=10, r=6): return circ(cx, cy, r) + p(f"M{cx+r*0.72:.2f} {cy+r*0.72:.2f}L21 21", w=2)
def tabs(fill=(False, False, False)):
    s = ""
    for i, x in enumerate((2.75, 9, 15.25)):
        s += p(f"M{x} 8.5V4.75h6v3.75", ACC if fill[i] else INK, ACC if fill[i] else "none")
    return s + p("M2.75 8.5h18.5v11.75H2.75z")
def panes_stack(heights, scroll=False):
    s = frame(); y = 3.75; right = 17 if scroll else 21.25
    for h in heights[:-1]:
        y += h; s += p(f"M2.75 {y}H{right}")
    if scroll: s += p("M17 3.75v16.5") + rect(18.2, 6, 1.8, 6, ACC, ACC, 0.9)
    return s
def globe(cx=12, cy=12, r=9): return circ(cx, cy, r) + ell(cx, cy, r*0.42, r) + p(f"M{cx-r} {cy}h{2*r}M{cx-r*0.85:.2f} {cy-r*0.45:.2f}h{r*1.7:.2f}M{cx-r*0.85:.2f} {cy+r*0.45:.2f}h{r*1.7:.2f}")
def page_web(): return rect(3.25, 3.25, 17.5, 17.5, r=1.5) + p("M3.25 7.5h17.5") + dot(5.8, 5.4, INK, 0.8) + dot(8.3, 5.4, INK, 0.8)
def scatter(): return dot(4.5, 17, INK) + dot(7.5, 15.5, INK) + dot(10, 16, INK) + dot(13, 11, INK) + dot(16, 9.5, INK) + dot(19.5, 6, INK)
def axes(): return p("M3.5 3.5v17h17")
def bars_play(): return p("M7 5.5l11 6.5-11 6.5z", ACC, ACC)

I = {}
# the standard names, drawn for a theme that lacks them
I["document-new"] = small(doc()) + plus()
I["document-open"] = p("M2.75 19.25V4.75h6l2 2.5h9.5v3.5") + p("M2.75 19.25l3.25-8.5h15.75l-3.25 8.5z", fill="none") + acc("M13 14.5h5", w=1.8)
# a workspace opened lately: the open folder, a clock at its corner
I["workspace-recent"] = small(p("M2.75 19.25V4.75h6l2 2.5h9.5v3.5") + p("M2.75 19.25l3.25-8.5h15.75l-3.25 8.5z")) + badge_bg() + circ(18, 18, 4.6, ACC) + acc("M18 15.5V18l1.8 1.2", w=1.6)
I["document-save"] = floppy()
I["document-save-as"] = small(floppy()) + badge_bg() + acc("M15 21l1-3 4-4 2 2-4 4zM19 15l2 2", w=1.6)
I["window-close"] = p("M6 6l12 12M18 6L6 18", w=2)
I["document-print"] = p("M6.5 9V3.25h11V9") + rect(2.75, 9, 18.5, 8, r=1.5) + p("M6.5 14.5h11v6.25h-11z") + dot(17.5, 11.75, ACC)
I["help-about"] = circ(12, 12, 9.25) + acc("M12 10.5v6.5", w=2) + dot(12, 7.3, ACC, 1.3)
I["application-exit"] = p("M13 3.75H4.75v16.5H13") + acc("M9.5 12h11M17 8.5l3.5 3.5-3.5 3.5", w=1.8)
I["view-refresh"] = p("M19.5 12a7.5 7.5 0 1 1-2.2-5.3") + acc("M18.5 3.5v4h-4", w=1.8)
I["document-properties"] = doc() + p("M8 11h8M8 14.5h8M8 18h5") + dot(16.5, 18, ACC, 1.3)
I["web-browser"] = globe()
I["window-new"] = small(frame() + p("M2.75 8h18.5")) + plus()
I["utilities-terminal"] = terminal()
I["folder-new"] = small(folder()) + plus()
# files and attachments
I["save-all"] = p("M8 2.75h9.5l3.75 3.75v11H8z") + small(floppy(), 0.75).replace("scale(0.75)", "translate(0 6) scale(0.75)")
I["store-new"] = small(cylinder()) + plus()
I["store-open"] = small(cylinder()) + openarrow()
I["portfolio-new"] = small(briefcase()) + plus()
I["portfolio-open"] = small(briefcase()) + openarrow()
I["model-new"] = small(model()) + plus()
I["model-open"] = small(model()) + openarrow()
I["scripts-new"] = small(script()) + plus()
I["scripts-open"] = small(script()) + openarrow()
# home
I["copy-image"] = rect(7.5, 7.5, 13.75, 13.75, r=1.5) + p("M4.75 16.5h-1a1 1 0 0 1-1-1V3.75a1 1 0 0 1 1-1h11.75a1 1 0 0 1 1 1v1") + acc("M9.5 18.5l3.5-4.5 2.5 2.5 3.5-5", w=1.6)
I["trading"] = small(globe()) + badge_bg(17, 17, 6.5) + acc("M11.5 21l3.5-4 2.5 2 4.5-6M18 13h4v4", w=1.8)
def news(): return p("M3 4.75h14.5v14a1.75 1.75 0 0 0 1.75 1.75H4.75A1.75 1.75 0 0 1 3 18.75zM17.5 9.5h3.5v9.25a1.75 1.75 0 0 1-3.5 0") + p("M6 8.5h8.5M6 12h4M6 15.5h4")
for n in (1, 2, 3): I[f"news-{n}"] = news() + digit_badge(n, 16.5, 15.5)
I["window-resize"] = frame() + acc("M7.5 16.5l9-9M7.5 11.5v5h5M16.5 12.5v-5h-5", w=1.8)
I["tabs-close-all"] = tabs() + acc("M8.5 11.5l7 6M15.5 11.5l-7 6", w=2)
I["tabs-close-others"] = tabs((True, False, False)) + acc("M13 11.5l5 5M18 11.5l-5 5", w=2)
I["tabs-close-similar"] = tabs((True, False, True)) + p("M9.5 12h5M9.5 15.5h5") + acc("M16.5 12.5l3 3M19.5 12.5l-3 3", w=1.6)
I["windows"] = rect(2.75, 2.75, 13, 10, r=1) + rect(8.25, 8.25, 13, 10, fill="#ffffff", r=1) + p("M8.25 11.5h13") + acc("M11 14.5h7M11 16.5h5", w=1.4)
# view
I["pane-workspace"] = frame() + p("M9 3.75v16.5") + acc("M5 7.5h2M5.5 10.5h1.5M5.5 13.5h1.5M5 7.5v6", w=1.4)
I["pane-output"] = frame() + p("M2.75 13.5h18.5") + acc("M5.5 16h8M5.5 18h5", w=1.4)
I["app-look"] = p("M12 3a9 9 0 1 0 0 18c1.5 0 1.8-1.2 1.2-2.2-.8-1.3 0-2.8 1.6-2.8H17a4 4 0 0 0 4-4c0-5-4-9-9-9z") + dot(7.5, 11, ACC, 1.4) + dot(10, 7, ACC, 1.4) + dot(15, 7.5, ACC, 1.4)
# period units
for n, ch in (("yearly", "Y"), ("quarterly", "Q"), ("monthly", "M"), ("weekly", "W"), ("daily", "D")):
    I[f"period-{n}"] = calendar() + letter(ch)
I["lookback"] = p("M4.5 12a7.5 7.5 0 1 0 2.2-5.3") + p("M3.5 4v4.5H8", ACC, w=1.8) + acc("M12 8v4.5l3 2", w=1.8)
I["ref-date"] = calendar() + acc("M12 12v6.5M9 13.5l3-1.5 3 1.5", w=1.6)
I["ref-today"] = calendar() + rect(9, 12, 6, 5.5, ACC, ACC, 1)
# scanning
I["scan-step"] = p("M5 5.5l9 6.5-9 6.5z", ACC, ACC) + p("M18 5.5v13", ACC, w=2.4)
I["scan-run"] = p("M3.5 5.5l8 6.5-8 6.5zM12 5.5l8 6.5-8 6.5z", ACC, ACC)
I["scan-pause"] = rect(6, 5, 4, 14, ACC, ACC, 1) + rect(14, 5, 4, 14, ACC, ACC, 1)
I["scan-rewind"] = p("M5.5 5.5v13", ACC, w=2.4) + p("M20 5.5l-7 6.5 7 6.5zM13 5.5l-7 6.5 7 6.5z", ACC, ACC)
I["scan-chart"] = rect(2.75, 2.75, 15.5, 15.5, r=1.5) + candles(4.5) + badge_bg(18, 18) + magnifier(17, 17, 3.2).replace(INK, ACC).replace("L21 21", "L21.5 21.5")
def gear(cx=12, cy=12, r=5.5, teeth=8, c=INK):
    pts = []
    for i in range(teeth*2):
        a0 = i*math.pi/teeth
        rr = r+2.8 if i % 2 == 0 else r
        for da in (-0.2, 0.2):
            pts.append((cx+rr*math.cos(a0+da), cy+rr*math.sin(a0+da)))
    d = "M" + "L".join(f"{x:.2f} {y:.2f}" for x, y in pts) + "z"
    return p(d, c) + circ(cx, cy, 2.5, ACC)
I["configure"] = gear()
I["chart-configure"] = rect(2.75, 2.75, 15.5, 15.5, r=1.5) + candles(4.5) + gear_badge()
I["axis-configure"] = p("M3.5 3.5v17h17M3.5 8h2M3.5 12.5h2M8 20.5v-2M12.5 20.5v-2") + acc("M7 13l3.5-4 3 2 4-5") + gear_badge(17.5, 16.5)
# python help
I["python-callbacks"] = p("M4 8h12l-3-3", ACC, w=1.8) + p("M20 16H8l3 3", w=1.8) + p("M16 8a4 4 0 0 1 0 8M8 16a4 4 0 0 1 0-8", "#9a9a9a")
I["console-clear"] = rect(2.75, 4.25, 18.5, 15.5, r=1.5) + p("M6.5 9.5l3 2.5-3 2.5") + acc("M13 10l5 5M18 10l-5 5", w=1.8)
I["python-inspect"] = p("M7 3.5H4.5v17H7M17 3.5h2.5v17H17") + acc("M12 7v10M7 12h10", w=1.8) + circ(12, 12, 2.5, ACC)
# zoom and bars
I["zoom-auto"] = magnifier() + letter("A", 10, 10, ACC, 0.7)
I["zoom-interval"] = p("M3.5 5v14M20.5 5v14") + acc("M6.5 12h11M9 9.5L6.5 12 9 14.5M15 9.5l2.5 2.5-2.5 2.5", w=1.8)
I["bar-size"] = p("M12 3v18") + rect(8, 7, 8, 10, fill="#ffffff", r=0.5) + acc("M3 12h3.5M21 12h-3.5M4.5 10.5 3 12l1.5 1.5M19.5 10.5 21 12l-1.5 1.5", w=1.5)
I["bar-gap"] = p("M5.5 3v18M18.5 3v18") + rect(3.5, 7, 4, 10, fill="#ffffff", r=0.5) + rect(16.5, 6, 4, 11, fill="#ffffff", r=0.5) + acc("M9.5 12h5M11 10.5 9.5 12l1.5 1.5M13 10.5l1.5 1.5-1.5 1.5", w=1.5)
# chart stack
I["chart-add"] = small(panes_stack([8, 8.5])) + plus()
I["panes"] = frame() + p("M2.75 10h18.5") + acc("M2.75 15h18.5", w=1.5).replace("/>", ' stroke-dasharray="2 2"/>') + acc("M6 6.5h6", w=1.4)
I["stack-noscroll"] = panes_stack([7, 4.5, 5])
I["stack-fixed"] = panes_stack([5.5, 5.5, 5.5], scroll=True)
I["stack-dynamic"] = panes_stack([8, 3, 5.5], scroll=True) + acc("M5.5 11.75v-2M4.5 10.75l1-1 1 1", w=1.2)
# inspect and replay
I["inspect"] = p("M12 3v18M3 12h18", "#9a9a9a") + circ(12, 12, 4, ACC) + rect(14.5, 3.5, 6.5, 5, ACC, "#ffffff", 1)
I["replay"] = p("M4 20V9M8 20V6M12 20v-8", "#9a9a9a", w=2) + p("M14 8.5l7 4.5-7 4.5z", ACC, ACC)
I["advisor-limits"] = p("M3 17l3.5-4 3 2 4-6 3 3 4.5-4", "#9a9a9a") + acc("M6 3.5v17M18 3.5v17", w=2)
# drawing tools
I["trend-line"] = acc("M4.5 18.5l15-13", w=1.8) + circ(4.5, 18.5, 2, INK, "#ffffff") + circ(19.5, 5.5, 2, INK, "#ffffff")
I["ellipse"] = ell(12, 12, 9, 5.5, ACC)
I["circle"] = circ(12, 12, 8, ACC)
I["block"] = rect(4, 6, 16, 12, ACC, "#bbdefb", 0.5)
I["lines"] = acc("M3.5 12l8-8M6.5 17l13-13M11 20.5l9.5-9.5", w=1.8)
I["wedge"] = acc("M3.5 5l17 6M3.5 19l17-6", w=1.8)
I["flag"] = p("M4 20.5L9.5 4.5", w=1.8) + acc("M9.5 4.5l11 3.5M9.5 10.5l11 3.5", w=1.8)
I["channel"] = acc("M3 14l16-9M5 21l16-9", w=1.8) + p("M4 17.5l16-9", "#9a9a9a", extra=' stroke-dasharray="2 2"')
I["fibonacci"] = p("M3.5 4.5h17M3.5 20h17") + acc("M3.5 10.5h17M3.5 14h17", w=1.4) + p("M3.5 8h17", "#9a9a9a", w=1)
I["fib-retracement"] = p("M3.5 4h17M3.5 20h17") + acc("M3.5 9.5h17M3.5 12h17M3.5 14.5h17", w=1.2) + p("M5 19l14-14", extra=' stroke-dasharray="2 2"')
I["fib-timeline"] = p("M3.5 4v16M20.5 4v16") + acc("M8.5 4v16M11.5 4v16M15 4v16", w=1.2)
I["fib-fan"] = p("M3.5 20.5h17") + acc("M3.5 20.5L20 4M3.5 20.5L20 9.5M3.5 20.5L20 14.5", w=1.4) + dot(3.5, 20.5, INK, 1.6)
I["bar-tools"] = rect(3, 8.5, 18, 4, ACC, "#bbdefb", 0.5) + rect(14, 3, 4, 18, INK, "none", 0.5)
I["sr-bar"] = p("M3 5l3 3 3-2 3 4 3-3 3 2 3-3", "#9a9a9a") + rect(3, 12, 18, 4, ACC, "#bbdefb", 0.5) + acc("M3 14h18")
I["period-bar"] = p("M3 15l3-3 3 2 3-4 3 3 3-2 3 3", "#9a9a9a") + rect(9, 3, 6, 18, ACC, "#bbdefb", 0.5)
I["words"] = letter("T", 9, 11, INK, 1.5) + acc("M14.5 16h6M14.5 19.5h6", w=1.6)
I["tag"] = p("M3.5 12.5V4.5a1 1 0 0 1 1-1h8l8.5 8.5-9 9z", ACC) + circ(8, 8, 1.6)
I["notes"] = p("M4 4h16v11l-5 5H4z") + p("M20 15h-5v5") + acc("M7.5 8.5h9M7.5 12h6", w=1.5)
I["erase-drawings"] = p("M8.5 20.5h12") + p("M3.5 15.5l9.5-10.5 6 6-8.5 9.5H8.5z") + acc("M8 10.5l6 6", w=1.6)
# harmonics: the bullish pattern an M, the bearish a W
I["harmonic-bullish"] = p("M3 19l5-13 5 6 3-7 5 14", BUY, w=1.8) + dot(3, 19, INK) + dot(8, 6, INK) + dot(13, 12, INK) + dot(16, 5, INK) + dot(21, 19, INK)
I["harmonic-bearish"] = p("M3 5l5 13 5-6 3 7 5-14", SELL, w=1.8) + dot(3, 5, INK) + dot(8, 18, INK) + dot(13, 12, INK) + dot(16, 19, INK) + dot(21, 5, INK)
# curve fits
I["curve-fits"] = scatter() + acc("M3.5 18c6-1 9-4 17-13", w=1.6)
I["fit-linear"] = scatter() + acc("M3 19L21 5", w=1.6)
I["fit-polynomial"] = scatter() + acc("M3 14c3-6 5-6 8-1s6 3 10-9", w=1.6)
I["fit-exponential"] = scatter() + acc("M3 19c8 0 13-2 17-15", w=1.6)
I["fit-lppl-bubble"] = p("M3 20c4 0 6-2 8-4s2 1 4-2 2-1 3-3 1-2 2-8", ACC, w=1.6) + p("M20 4v16", "#9a9a9a", extra=' stroke-dasharray="2 2"')
I["fit-lppl-antibubble"] = p("M4 4c1 6 2 4 3 6s2-1 3 2 2 2 4 3 3 4 7 5", ACC, w=1.6) + p("M4 4v16", "#9a9a9a", extra=' stroke-dasharray="2 2"')
# web references
I["web-home"] = p("M3.5 11.5L12 4l8.5 7.5M6 9.5v10.75h12V9.5") + acc("M10 20.25v-5.5h4v5.5", w=1.5)
for n in (1, 2, 3, 4): I[f"web-page-{n}"] = page_web() + p("M6.5 11h8M6.5 14h6") + digit_badge(n, 17, 17)
I["web-wiki"] = p("M12 6.5C9.5 4.5 6 4.5 3 5.5v14c3-1 6.5-1 9 1 2.5-2 6-2 9-1v-14c-3-1-6.5-1-9 1zM12 6.5v14") + letter("W", 7.5, 12.5, ACC, 0.55) + letter("W", 16.5, 12.5, ACC, 0.55)
# advisors
I["advisor-run-local"] = rect(2.75, 2.75, 15.5, 15.5, r=1.5) + candles(4.5) + badge_bg() + p("M15.5 14l6 4-6 4z", ACC, ACC)
I["advisor-run-global"] = small(globe()) + badge_bg() + p("M15.5 14l6 4-6 4z", ACC, ACC)
I["advisor-stop"] = circ(12, 12, 9) + rect(8.5, 8.5, 7, 7, SELL, SELL, 1)
# point and figure
I["reversals"] = p("M4 4l4 4M8 4L4 8M4 10l4 4M8 10l-4 4") + circ(16, 8, 2.3, ACC) + circ(16, 13.5, 2.3, ACC) + circ(16, 19, 2.3, ACC) + p("M5 17l4 4M9 17l-4 4")
I["box-traditional"] = p("M3.5 3.5h17v17h-17zM3.5 9.17h17M3.5 14.83h17M9.17 3.5v17M14.83 3.5v17") + acc("M10 10l4 4M14 10l-4 4", w=1.6)
I["box-percent"] = circ(7, 7, 2.8, ACC) + circ(17, 17, 2.8, ACC) + acc("M19 5L5 19", w=1.8)
I["percent-size"] = circ(6.5, 6.5, 2.3) + circ(13.5, 13.5, 2.3) + p("M15 5L5 15") + acc("M17 21l4-4M17.5 21H21v-3.5", w=1.6)
I["box-manual"] = rect(3.5, 8, 11, 11, r=0.5) + acc("M12 12l7.5-7.5 2 2L14 14h-2z", w=1.5)
I["box-size"] = rect(7, 3.5, 13.5, 13.5, r=0.5) + acc("M3.5 3.5v13.5M2.5 4.5l1-1 1 1M2.5 16l1 1 1-1M7 20.5h13.5M8 19.5l-1 1 1 1M19.5 19.5l1 1-1 1", w=1.2)
I["pane-markups"] = frame() + p("M2.75 11h18.5") + p("M7 18.5l2-3.5 2 3.5z", BUY, BUY) + p("M14 14l2 3.5 2-3.5z", SELL, SELL) + p("M5 8l4-2 4 1.5 5-3", "#9a9a9a")
I["pane-shorts"] = frame() + p("M2.75 11h18.5") + acc("M6 13v4M10 13v6M14 13v3M18 13v5", w=2) + p("M5 8l4-2 4 1.5 5-3", "#9a9a9a")
I["pane-volume"] = frame() + p("M2.75 11h18.5") + acc("M6 20.25v-4M10 20.25v-7M14 20.25v-3M18 20.25v-5.5", w=2) + p("M5 8l4-2 4 1.5 5-3", "#9a9a9a")
# portfolio filters
I["buy"] = circ(12, 12, 9, BUY) + p("M12 17V7M7.5 11.5L12 7l4.5 4.5", BUY, w=2)
I["sell"] = circ(12, 12, 9, SELL) + p("M12 7v10M7.5 12.5L12 17l4.5-4.5", SELL, w=2)
I["position-open"] = rect(4.5, 11, 15, 10, r=1.5) + p("M8 11V7.5a4 4 0 0 1 7.8-1.3", ACC, w=1.8) + dot(12, 16, INK, 1.3)
I["position-closed"] = rect(4.5, 11, 15, 10, r=1.5) + p("M8 11V7.5a4 4 0 0 1 8 0V11", ACC, w=1.8) + dot(12, 16, INK, 1.3)
# help
I["wizard"] = p("M4 20L15 9", w=2) + p("M15 9l2-2", ACC, w=2.4) + acc("M18 2.5v3M16.5 4h3M20.5 8.5v2M19.5 9.5h2M11 3.5v2M10 4.5h2", w=1.2)
I["release-notes"] = small(doc() + p("M8 11h8M8 14.5h8M8 18h5")) + badge_bg(17.5, 17.5, 6.2) + p("M17.5 12.5l1.5 3.2 3.4.4-2.5 2.3.7 3.4-3.1-1.7-3.1 1.7.7-3.4-2.5-2.3 3.4-.4z", ACC, ACC, w=1)
# explorer panes
I["check"] = circ(12, 12, 9) + acc("M7.5 12.5l3 3 6-6.5", w=2)
I["release"] = small(cylinder()) + xmark()
I["sort"] = p("M7 4v16M4 17l3 3 3-3") + acc("M13 6h7M13 11h5M13 16h3", w=1.6)
I["expand-all"] = rect(3.5, 3.5, 17, 17, r=1.5) + acc("M12 8v8M8 12h8", w=1.8)

# explorer trees: the attachment panes and the workspace's charts
I["data-store"] = cylinder()
I["folder"] = folder()
I["folder-open"] = p("M2.75 19.25V4.75h6l2 2.5h9.5v3.5") + p("M2.75 19.25l3.25-8.5h15.75l-3.25 8.5z")
I["text-x-generic"] = doc() + p("M8 11h8M8 14.5h8M8 18h5")
I["data-set"] = doc() + acc("M7.5 18l3-4 2.5 2 3.5-5.5", w=1.8)
I["event-set"] = doc() + p("M7.5 17.5l2-3.5 2 3.5z", BUY, BUY) + p("M12.5 11l2 3.5 2-3.5z", SELL, SELL)
I["index-set"] = doc() + acc("M7 18.5h10M8.5 18.5v-4M11.5 18.5v-6M14.5 18.5v-3", w=1.8)
I["workspace"] = rect(2.75, 4.75, 18.5, 14.5, r=1.5) + p("M2.75 9h18.5M9.5 9v10.25") + acc("M12.5 16.5l2.5-3 2 1.5 2.5-3.5", w=1.6)
I["chart-candles"] = candles(5)
I["chart-pfigure"] = p("M4 4.5l4 4M8 4.5l-4 4M4 11l4 4M8 11l-4 4M4 17.5l4 4M8 17.5l-4 4") + circ(16, 7, 2.4, ACC) + circ(16, 13, 2.4, ACC)
I["scanner"] = rect(2.75, 2.75, 13, 15, r=1) + p("M5.5 7h7.5M5.5 10.5h7.5M5.5 14h4") + badge_bg(17, 17, 5.5) + circ(16, 16, 3.5, ACC) + acc("M18.6 18.6L21.5 21.5", w=2)
def stamp(): return badge_bg(18, 18, 5.5) + rect(14.5, 14.5, 7, 7, ACC, ACC, 1) + p("M16.5 18h3", "#ffffff", w=1.5)
I["chart-template"] = small(candles(5), 0.8) + stamp()
I["pfigure-template"] = small(I["chart-pfigure"], 0.8) + stamp()
I["video"] = rect(2.75, 5, 18.5, 14, r=3) + p("M10 9v6l5-3z", ACC, ACC)

# the explorers' sort orders
I["sort-kinds"] = "".join(rect(3, 3.5 + i * 6.5, 4, 4, ACC, ACC, 0.5) + p(f"M10 {4.5 + i * 6.5}h11M10 {7 + i * 6.5}h7") for i in range(3))
I["sort-alpha"] = letter("A", 7, 6.5, INK, 0.9) + letter("Z", 7, 17.5, INK, 0.9) + acc("M17.5 3.5v16M14 16l3.5 3.5 3.5-3.5", w=1.8)
I["sort-folders-first"] = p("M3 10.5V3.5h5l1.5 2H21v5z", ACC) + p("M5 15h16M5 19.5h12")
I["sort-access-time"] = circ(12, 12, 9) + acc("M12 12V6.5M12 12h4.5", w=1.8)

# the chart's AI query addresses: a speech bubble, local, worldwide, and edited
I["ai-local"] = p("M4 6h16v10H10l-4 3v-3H4z") + acc("M8 9.5l1.5 3M8 12.5l1.5-3M14 9v4h3")
I["ai-global"] = p("M3 5h13v9H8l-3 3v-3H3z") + circ(17, 16, 4.5, ACC) + acc("M12.5 16h9M17 11.5c1.6 1.3 1.6 7.7 0 9M17 11.5c-1.6 1.3-1.6 7.7 0 9")
I["ai-manage"] = p("M3 5h13v9H8l-3 3v-3H3z") + p("M6 8h7M6 11h5") + acc("M15 20l1-3 4.5-4.5 2 2L18 19z")

os.makedirs(OUT, exist_ok=True)
for name, body in I.items():
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(svg(body))
print(len(I), "icons")
