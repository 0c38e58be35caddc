# Reads the bench's CSV (scenario,subject,run,metric,value) and prints the
# median, min and max of every figure, the player's ratio to the toolkit's
# floor, and a pass/fail line per target. Writes the plot's panels to the
# file named by -v panels=.
BEGIN { FS = "," }
NR == 1 { next }
{
    key = $1 SUBSEP $2 SUBSEP $4
    n[key]++
    value[key, n[key]] = $5
    if (!($2 in seenSubject)) { seenSubject[$2] = 1; subjects[++nSubjects] = $2 }
}

function sortKey(key,    i, j, t) {
    for (i = 1; i <= n[key]; i++) sorted[i] = value[key, i] + 0
    for (i = 2; i <= n[key]; i++)
        for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
}
function median(key,    m) {
    if (!(key in n)) return ""
    sortKey(key)
    m = n[key]
    return m % 2 ? sorted[(m + 1) / 2] : (sorted[m / 2] + sorted[m / 2 + 1]) / 2
}
function low(key) { sortKey(key); return sorted[1] }
function high(key) { sortKey(key); return sorted[n[key]] }
function scale(metric, v) { return metric ~ /_kib$/ ? v / 1024 : v }

function row(label, scenario, metric, unit,    s, key, f, m, floorMedian, ratio) {
    figures[++nFigures] = label
    floorMedian = median(scenario SUBSEP "floor" SUBSEP metric)
    for (s = 1; s <= nSubjects; s++) {
        key = scenario SUBSEP subjects[s] SUBSEP metric
        if (!(key in n)) continue
        m = median(key)
        ratio = (floorMedian != "" && floorMedian > 0) ? sprintf("%.2f", m / floorMedian) : "-"
        f = metric == "cpu_s" ? "%.3f" : "%.1f"
        printf "| %-42s | %-13s | %8s | %8s | %8s | %4d | %7s |\n", label " (" unit ")", \
            subjects[s], sprintf(f, scale(metric, m)), sprintf(f, scale(metric, low(key))), \
            sprintf(f, scale(metric, high(key))), n[key], ratio
    }
}

# The plot's panels (-v panels=FILE; bench/plot.gp names them): one block
# each, as gnuplot's `index` reads them, a row a figure with every
# subject's median and the target, where there is one.
function panel(    r, s, line, has) {
    if (panels == "") return
    if (nRows) {
        # Only the subjects with a figure in this panel.
        for (s = 1; s <= nSubjects; s++)
            for (r = 1; r <= nRows; r++)
                if (panelValue[r, s] != "NaN") has[s] = 1
        if (nPanels++) printf "\n\n" > panels
        line = "figure"
        for (s = 1; s <= nSubjects; s++) if (s in has) line = line " " subjects[s]
        print line " target" > panels
        for (r = 1; r <= nRows; r++) {
            line = "\"" panelLabel[r] "\""
            for (s = 1; s <= nSubjects; s++) if (s in has) line = line " " panelValue[r, s]
            print line " " panelGoal[r] > panels
        }
    }
    nRows = 0
}
function panelRow(label, scenario, metric, goal,    s, v) {
    panelLabel[++nRows] = label
    for (s = 1; s <= nSubjects; s++) {
        v = median(scenario SUBSEP subjects[s] SUBSEP metric)
        panelValue[nRows, s] = v == "" ? "NaN" : scale(metric, v)
    }
    panelGoal[nRows] = goal == "" || goal == 0 ? "NaN" : scale(metric, goal)
}
function writePanels(    kind, k, ways, labels, i, a) {
    split("list paste double click later", ways, " ")
    split("row\\n+ Enter|path\\n+ Enter|double-\\nclick|row\\n+ Open|a later\\nfile", labels, "|")
    panel()
    panelRow("start-up", "startup", "startup_ms", 1.05 * m("startup", "floor", "startup_ms"))
    panel()
    panelRow("idle\\n10 s", "idle", "cpu_s", 0.05)
    panelRow("320 x 240\\n10 s", "video", "cpu_s", "")
    panelRow("320 x 240, no\\nGL, 10 s", "video-no-gl", "cpu_s", 1.15 * m("video-no-gl", "floor", "cpu_s"))
    panelRow("1080p\\n8 s", "hd", "cpu_s", 0.5 * m("hd", "mpv", "cpu_s"))
    panel()
    panelRow("peak RSS\\n320 x 240", "video", "peak_kib", "")
    panelRow("peak RSS\\n1080p", "hd", "peak_kib", "")
    panelRow("peak PSS, all\\nprocesses, 1080p", "hd", "peak_pss_kib", 0.6 * m("hd", "mpv", "peak_pss_kib"))
    panel()
    for (kind = 1; kind <= 2; kind++) {
        k = kind == 1 ? "audio" : "video"
        for (i = 1; i <= 5; i++)
            panelRow(k "\\n" labels[i], k "-" ways[i], "sound_ms", \
                ways[i] == "later" ? "" : 1.05 * m(k "-" ways[i], "floor", "sound_ms"))
        panelRow(k "\\nevery player", k, "sound_ms", "")
    }
    panelRow("1080p", "hd", "sound_ms", "")
    panel()
    for (i = 1; i <= 5; i++) {
        a = m("audio-" ways[i], "player", "sound_ms")
        panelRow(labels[i], "video-" ways[i], "picture_ms", ways[i] == "later" || a == "" ? "" : a + 100)
    }
    panelRow("every\\nplayer", "video", "picture_ms", "")
    panelRow("no GL,\\nrow + Open", "video-no-gl", "picture_ms", "")
    panel()
}

function target(text, ok) {
    printf "%s %s\n", ok ? "PASS" : "FAIL", text
    if (!ok) failed = 1
}
function m(scenario, subject, metric) { return median(scenario SUBSEP subject SUBSEP metric) }

function firstSoundRows(kind, label) {
    row("Key to sound, " label ", row + Enter", kind "-list", "sound_ms", "ms")
    row("  of it, key to GTK's answer", kind "-list", "response_ms", "ms")
    row("Key to sound, " label ", pasted path + Enter", kind "-paste", "sound_ms", "ms")
    row("  of it, key to GTK's answer", kind "-paste", "response_ms", "ms")
    row("Click to sound, " label ", double-click on row", kind "-double", "sound_ms", "ms")
    row("  of it, click to GTK's answer", kind "-double", "response_ms", "ms")
    row("Click to sound, " label ", row + \"Open\"", kind "-click", "sound_ms", "ms")
    row("Key to sound, " label ", a later file", kind "-later", "sound_ms", "ms")
    row("First sound, " label " (others: from exec)", kind, "sound_ms", "ms")
    if (kind != "video") return
    row("Key to first picture in the media area, row + Enter", kind "-list", "picture_ms", "ms")
    row("Key to first picture in the media area, pasted path + Enter", kind "-paste", \
        "picture_ms", "ms")
    row("Click to first picture in the media area, double-click", kind "-double", "picture_ms", \
        "ms")
    row("Click to first picture in the media area, row + \"Open\"", kind "-click", "picture_ms", \
        "ms")
    row("Key to first picture, a later file", kind "-later", "picture_ms", "ms")
    row("First picture (others: from exec)", kind, "picture_ms", "ms")
}

# A video after the same confirming key as an audio file: its first sound and
# its first picture each within a budget added to the audio file's first
# sound (what a video costs beyond the path both share: the demuxer, the
# video decoder and the picture), and both ahead of every other player's from
# its exec. An added budget, not a ratio: a ratio would tighten as the shared
# path gets faster.
function videoTargets(way,    a, v, p, i, peer, ps, pp, budget) {
    budget = 100
    a = m("audio-" way, "player", "sound_ms")
    v = m("video-" way, "player", "sound_ms"); p = m("video-" way, "player", "picture_ms")
    if (a == "" || v == "" || p == "") {
        target(sprintf("video, %s: no figure for the first sound or picture", way), 0)
        return
    }
    target(sprintf("video, %s: first sound %.0f ms <= audio's %.0f ms + %d ms (+%.0f ms)", way, v, \
        a, budget, v - a), v <= a + budget)
    target(sprintf("video, %s: first picture %.0f ms <= audio's first sound %.0f ms + %d ms" \
        " (+%.0f ms)", way, p, a, budget, p - a), p <= a + budget)
    for (i = 1; i <= nSubjects; i++) {
        peer = subjects[i]
        if (peer ~ /^player/ || peer == "floor") continue
        ps = m("video", peer, "sound_ms"); pp = m("video", peer, "picture_ms")
        if (ps == "" || pp == "") continue
        target(sprintf("video, %s: first sound %.0f ms and picture %.0f ms ahead of %s's from" \
            " exec %.0f and %.0f ms (%.2f, %.2f)", way, v, p, peer, ps, pp, v / ps, p / pp), \
            v < ps && p < pp)
    }
}

# The player's first sound for one way of confirming against its own click
# on "Open", against mpv's (from exec; audio) and against the floor that
# shows the same real dialog. A way with no figure fails.
function firstSoundTargets(kind, way,    p, c, f, mp) {
    p = m(kind "-" way, "player", "sound_ms"); f = m(kind "-" way, "floor", "sound_ms")
    c = m(kind "-click", "player", "sound_ms"); mp = m(kind, "mpv", "sound_ms")
    if (p == "" || c == "" || f == "") {
        target(sprintf("%s, %s: no figure", kind, way), 0)
        return
    }
    if (way != "click")
        target(sprintf("%s, %s: to sound %.0f ms <= 1.25 x the click on \"Open\" %.0f ms (%.2f)", \
            kind, way, p, c, p / c), p <= 1.25 * c)
    # Audio within mpv's own figure; video (mpv's is slow) within 1.25 x.
    if (mp != "")
        target(sprintf("%s, %s: to sound %.0f ms <= %s mpv's exec to sound %.0f ms (%.2f)", \
            kind, way, p, kind == "audio" ? "" : "1.25 x", mp, p / mp), \
            p <= (kind == "audio" ? 1 : 1.25) * mp)
    target(sprintf("%s, %s: to sound %.0f ms at most the floor's with the same dialog %.0f ms" \
        " (%.2f; within 5 %%)", kind, way, p, f, p / f), p <= 1.05 * f)
}

# Against the same player built from another commit in the same run
# (bench/run.sh --against): the first picture from the key that confirms a
# video, and the 1080p CPU and PSS of the player with its processes, each
# no worse than the baseline's by more than 5 %.
function parentTargets(    way, p, q) {
    if (m("hd", "player-parent", "cpu_s") == "") return
    for (way = 1; way <= 2; way++) {
        w = way == 1 ? "list" : "paste"
        p = m("video-" w, "player", "picture_ms"); q = m("video-" w, "player-parent", "picture_ms")
        target(sprintf("video, %s: first picture %.0f ms <= 1.05 x the baseline's %.0f ms (%.2f)", \
            w, p, q, p / q), p <= 1.05 * q)
    }
    p = m("hd", "player", "cpu_s"); q = m("hd", "player-parent", "cpu_s")
    target(sprintf("1080p: CPU %.2f s <= 1.05 x the baseline's %.2f s (%.2f)", p, q, p / q), \
        p <= 1.05 * q)
    p = m("hd", "player", "peak_pss_kib"); q = m("hd", "player-parent", "peak_pss_kib")
    target(sprintf("1080p: peak PSS %.1f MiB <= 1.05 x the baseline's %.1f MiB (%.2f)", \
        p / 1024, q / 1024, p / q), p <= 1.05 * q)
}

# Every run that failed, by scenario and subject.
function failedRuns(    key, parts) {
    for (key in n) {
        split(key, parts, SUBSEP)
        if (parts[3] == "failed")
            target(sprintf("%s, %s: %d run(s) failed", parts[1], parts[2], n[key]), 0)
    }
}

END {
    printf "| %-42s | %-13s | %8s | %8s | %8s | %4s | %7s |\n", "Figure", "Subject", "Median", \
        "Min", "Max", "Runs", "× floor "
    print "|--------------------------------------------|---------------|---------:|---------:|" \
        "---------:|-----:|--------:|"
    row("Start-up to window mapped", "startup", "startup_ms", "ms")
    row("CPU idle, 10 s", "idle", "cpu_s", "s")
    firstSoundRows("audio", "audio")
    firstSoundRows("video", "video")
    row("CPU playing video 320x240, 10 s", "video", "cpu_s", "s")
    row("CPU playing video 320x240, no GL, 10 s", "video-no-gl", "cpu_s", "s")
    row("Peak memory playing video 320x240", "video", "peak_kib", "MiB")
    row("First sound, 1080p (others: from exec)", "hd", "sound_ms", "ms")
    row("CPU playing 1080p, 8 s", "hd", "cpu_s", "s")
    row("Peak memory playing 1080p", "hd", "peak_kib", "MiB")
    row("Peak PSS with its processes, 1080p", "hd", "peak_pss_kib", "MiB")
    row("Decoder process start (ms)", "decoder", "process_ms", "ms")
    row("In-process decoder start (ms)", "decoder", "inline_ms", "ms")
    row("Confinement at start-up: Landlock", "confinement", "fs_ms", "ms")
    row("Confinement at start-up: seccomp", "confinement", "calls_ms", "ms")
    row("Click to sound, video, no GL", "video-no-gl", "sound_ms", "ms")
    row("Click to picture, video, no GL", "video-no-gl", "picture_ms", "ms")
    writePanels()
    print ""
    print "The player and the floor (a bare frame with one media control, showing the"
    print "same real GTK chooser) are timed from the key or click that confirms the"
    print "file in the chooser; gst-play, mpv and ffplay from their exec with the file."
    print "\"GTK's answer\" is when the chooser reports the choice to the toolkit."
    print ""

    s = m("startup", "player", "startup_ms"); f = m("startup", "floor", "startup_ms")
    target(sprintf("start-up %.0f ms <= 1.05 x floor %.0f ms (%.2f)", s, f, s / f), s <= 1.05 * f)
    s = m("idle", "player", "cpu_s")
    target(sprintf("CPU idle %.3f s <= 0.05 s per 10 s", s), s <= 0.05)
    firstSoundTargets("audio", "list")
    firstSoundTargets("audio", "paste")
    firstSoundTargets("audio", "double")
    firstSoundTargets("audio", "click")
    firstSoundTargets("video", "list")
    firstSoundTargets("video", "paste")
    firstSoundTargets("video", "double")
    firstSoundTargets("video", "click")
    videoTargets("list")
    videoTargets("paste")
    videoTargets("double")
    videoTargets("click")
    parentTargets()
    failedRuns()
    # The confinement, against what it is part of and what it may slow.
    c = m("confinement", "player", "fs_ms") + m("confinement", "player", "calls_ms")
    s = m("startup", "player", "startup_ms")
    printf "confinement: %.2f ms of the player's %.0f ms start-up (%.4f); Landlock %s\n", c, s, \
        c / s, m("confinement", "player", "landlock") ? "in force" : "not available"
    s = m("hd", "player", "cpu_s"); f = m("hd", "player-unconfined", "cpu_s")
    if (f > 0)
        target(sprintf("1080p: CPU confined %.2f s <= 1.05 x unconfined %.2f s (%.2f)", s, f, \
            s / f), s <= 1.05 * f)
    s = m("video-no-gl", "player", "cpu_s"); f = m("video-no-gl", "floor", "cpu_s")
    target(sprintf("CPU playing video %.2f s <= 1.15 x floor %.2f s, no GL (%.2f)", s, f, \
        s / f), f > 0 && s <= 1.15 * f)
    # The player with its decoder server and decoder, against mpv.
    s = m("hd", "player", "cpu_s"); f = m("hd", "mpv", "cpu_s")
    target(sprintf("1080p: CPU of both processes %.2f s <= 0.5 x mpv's %.2f s (%.2f)", s, f, \
        s / f), f > 0 && s <= 0.5 * f)
    s = m("hd", "player", "peak_pss_kib") / 1024; f = m("hd", "mpv", "peak_pss_kib") / 1024
    target(sprintf("1080p: peak PSS of all its processes %.0f MiB <= 0.6 x mpv's %.0f MiB" \
        " (%.2f)", s, f, s / f), f > 0 && s <= 0.6 * f)
    s = m("decoder", "player", "process_ms"); f = m("decoder", "player", "inline_ms")
    target(sprintf("decoder start: %.1f ms in a process of its own <= %.1f ms in the window's" \
        " + 3 ms (%+.1f ms)", s, f, s - f), f > 0 && s <= f + 3)
    exit failed
}
