# Times the steps of scripts/test.sh and scripts/run.sh: wall time and
# processor time (user + system of every process a step ran), and the
# processor time halved, the first estimate of the wall time on two cores.
# A cold build of build/test far above the figure of the README is named,
# so a slower tree shows. Sourced; bash only.

# Processor minutes of the cold sanitizer build and of its tests, measured
# (README.md, "Build and test times"); a cold build 25% above warns.
TREK_COLD_BUILD_CPU_MIN=${TREK_COLD_BUILD_CPU_MIN:-66}
TREK_TIMES=()

# Seconds of processor time the script's finished children used so far:
# the cutime and cstime fields of the script's own /proc entry ($$ is the
# script even inside a command substitution).
_trek_children_cpu() {
  sed 's/^.*) //' "/proc/$$/stat" | awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }'
}

trek_timer_start() {
  _trek_wall0=$(date +%s.%N)
  _trek_cpu0=$(_trek_children_cpu)
}

# trek_timer_report NAME [NOTE]: prints and keeps the step's figures.
trek_timer_report() {
  local wall cpu line
  wall=$(awk -v a="$_trek_wall0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", (b - a) / 60 }')
  cpu=$(awk -v a="$_trek_cpu0" -v b="$(_trek_children_cpu)" 'BEGIN { printf "%.1f", (b - a) / 60 }')
  line=$(awk -v n="$1" -v w="$wall" -v c="$cpu" -v j="$(nproc)" -v note="${2:-}" 'BEGIN {
    printf "%-15s %6.1f min wall on %d cores, %6.1f min processor (about %.1f min on 2 cores)%s",
           n ":", w, j, c, c / 2, note == "" ? "" : ", " note }')
  TREK_TIMES+=("$line")
  _trek_last_cpu=$cpu
  echo "time: $line"
}

# trek_build_check CPU_MIN STEPS TOTAL: a cold build (nine tenths of the
# steps or more) far above the reference is named.
trek_build_check() {
  awk -v c="$1" -v s="$2" -v t="$3" -v r="$TREK_COLD_BUILD_CPU_MIN" 'BEGIN {
    if (t > 0 && s * 10 >= t * 9 && c > r * 1.25)
      printf "time: the cold build took %.0f processor minutes, more than 1.25 x the %d of README.md\n", c, r
  }' >&2
}

trek_timer_summary() {
  local line
  echo "times of this run:"
  for line in "${TREK_TIMES[@]}"; do echo "  $line"; done
}
