# The bench's figures, one panel for each kind, every subject's median in
# the figure's own unit, and the target as a black bar where there is one.
# gnuplot -e "data='panels.dat'; out='performance.png'" bench/plot.gp
set terminal pngcairo size 1400,1400 font "sans,10"
set output out
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set yrange [0:*]
# Room above the bars for the key.
set offsets 0, 0, graph 0.45, 0
set bmargin 4
set grid ytics
set key autotitle columnheader
set key top left reverse Left samplen 1.5 font ",9"
set xtics scale 0 font ",9" nomirror
set ytics font ",9"
# Each panel has the subjects with a figure in it, and the target last.
bars(k) = sprintf("stats data index %d using 2 nooutput; plot for [i=2:STATS_columns-1] data index %d using i:xtic(1), data index %d using 0:STATS_columns:(0.45) with xerrorbars lc rgb 'black' lw 2 pt -1 title 'target'", k, k, k)

set multiplot title "wxVelmora against the toolkit floor and other players (medians; lower is better)" font ",12"
set size 0.2, 0.31
set origin 0, 0.66
set title "Start-up to the window mapped (ms)"
eval bars(0)
set size 0.36, 0.31
set origin 0.2, 0.66
set title "CPU (s)"
eval bars(1)
set origin 0.58, 0.66
set size 0.42, 0.31
set title "Memory (MiB)"
eval bars(2)
set size 1, 0.33
set origin 0, 0.33
set title "First sound (ms): the player and the floor from the key or click that confirms the file, the others from their start"
eval bars(3)
set origin 0, 0
set title "First picture (ms), the same; the target is the song's first sound + 100 ms"
eval bars(4)
unset multiplot
