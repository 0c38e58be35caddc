# Bar chart of every subject's figures as ratios to the toolkit's floor.
# gnuplot -e "data='ratios.dat'; out='performance.png'" bench/plot.gp
set terminal pngcairo size 1000,540 font "sans,10"
set output out
set title "wxVelmora against the toolkit floor and other players (median ratio to the floor; lower is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set ylabel "× floor"
set yrange [0:*]
set grid ytics
set key top left
set xtics scale 0 font ",9" rotate by -20 left
set bmargin 7
set arrow from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 lc rgb "#555555"
plot for [i=2:*] data using i:xtic(1) title columnheader(i)
