# Reads the bench's CSV (scenario,subject,run,metric,value) and prints the
# median, min and max of every figure, the player's ratio to the toolkit's
# floor, and a pass/fail line per target. Writes every subject's ratio to
# the floor, one line per figure, to the file named by -v ratios= (for the plot).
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
function scale(metric, v) { return metric == "peak_kib" ? v / 1024 : v }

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
        ratioOf[label, subjects[s]] = ratio
    }
}

function writeRatios(    s, f, line, r) {
    if (ratios == "") return
    line = "figure"
    for (s = 1; s <= nSubjects; s++) line = line " " subjects[s]
    print line > ratios
    for (f = 1; f <= nFigures; f++) {
        line = "\"" figures[f] "\""
        for (s = 1; s <= nSubjects; s++) {
            r = ratioOf[figures[f], subjects[s]]
            line = line " " (r == "" || r == "-" ? "NaN" : r)
        }
        print line > ratios
    }
}

function target(text, ok) {
    printf "%s %s\n", ok ? "PASS" : "FAIL", text
    if (!ok) failed = 1
}
function m(scenario, subject, metric) { return median(scenario SUBSEP subject SUBSEP metric) }

END {
    printf "| %-42s | %-13s | %8s | %8s | %8s | %4s | %7s |\n", "Figure", "Subject", "Median", \
        "Min", "Max", "Runs", "× floor "
    print "|--------------------------------------------|---------------|---------:|---------:|" \
        "---------:|-----:|--------:|"
    row("Start-up to window mapped", "startup", "startup_ms", "ms")
    row("Open to first sound, audio", "audio", "sound_ms", "ms")
    row("Open to first sound, video", "video", "sound_ms", "ms")
    row("Process start to first sound, video", "video", "sound_from_start_ms", "ms")
    row("Open to first sound, video, no GL", "video-no-gl", "sound_ms", "ms")
    row("CPU idle, 10 s", "idle", "cpu_s", "s")
    row("CPU playing video, 10 s", "video", "cpu_s", "s")
    row("Peak memory playing video", "video", "peak_kib", "MiB")
    writeRatios()
    print ""
    print "\"Open\" is timed from the confirmed file dialog (player) or the Load call"
    print "(floor), and from process start for the other players, which open the"
    print "file they are started with. \"Process start\" times everyone from exec."
    print ""

    s = m("startup", "player", "startup_ms"); f = m("startup", "floor", "startup_ms")
    target(sprintf("start-up %.0f ms <= 1.10 x floor %.0f ms (%.2f)", s, f, s / f), s <= 1.10 * f)
    s = m("audio", "player", "sound_ms"); f = m("audio", "floor", "sound_ms")
    target(sprintf("open-to-sound %.0f ms <= 1.25 x floor %.0f ms (%.2f)", s, f, s / f), \
        s <= 1.25 * f)
    s = m("idle", "player", "cpu_s")
    target(sprintf("CPU idle %.3f s <= 0.05 s per 10 s", s), s <= 0.05)
    s = m("video", "player", "cpu_s"); f = m("video", "floor", "cpu_s")
    target(sprintf("CPU playing video %.2f s <= 1.15 x floor %.2f s (%.2f)", s, f, s / f), \
        s <= 1.15 * f)
    s = m("video", "player", "peak_kib") / 1024; f = m("video", "floor", "peak_kib") / 1024
    target(sprintf("peak memory %.1f MiB <= floor %.1f MiB + 5 MiB", s, f), s <= f + 5)
    if (("video" SUBSEP "floor+dialog" SUBSEP "peak_kib") in n) {
        d = m("video", "floor+dialog", "peak_kib") / 1024
        printf "     (the toolkit's file dialog alone adds %.1f MiB to the floor; the player" \
            " is %+.1f MiB from floor+dialog)\n", d - f, s - d
    }
    if (("video" SUBSEP "mpv" SUBSEP "sound_from_start_ms") in n) {
        s = m("video", "player", "sound_from_start_ms"); f = m("video", "mpv", "sound_from_start_ms")
        target(sprintf("video, process start to sound %.0f ms <= 1.25 x mpv %.0f ms (%.2f)", \
            s, f, s / f), s <= 1.25 * f)
    }
    exit failed
}
