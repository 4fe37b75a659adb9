#!/usr/bin/env bash
# A nightly job as a user sets one up: a document that exports to a fixed
# place outside its folder and writes a lookup table back to its own file
# there, and a macro that solves it and saves the solution. The job runs
# twice from the command line, the document changed in between, and every
# output of the second run must be new. Then the failures a job must see:
# an output that is no plain file and a document that does not open end the
# run with status 1 and their reason on the standard error stream.
#
#   nightly_job.sh PATH-OF-KAV
set -euo pipefail
kav=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A job from cron: no display, no session folders, a home of its own.
unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_QPA_PLATFORM
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state KAV_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$work/job" "$work/reports"
job=$work/job
reports=$work/reports
doc=$job/plant.txt

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_file() {  # file, expected contents
    local got
    got=$(cat "$1" 2>/dev/null || echo "(missing)")
    [[ "$got" == "$2" ]] || fail "$1 holds '$got', not '$2'"
}
expect_said() {  # text that stderr must hold
    grep -qF -- "$1" "$work/stderr.txt" || fail "stderr does not say '$1': $(cat "$work/stderr.txt")"
}

write_document() {  # the load of the night, and the export's target
    printf '%s\r\n' \
        "\$OpenLookup '$reports/gains.csv'" \
        "load = $1" \
        "gain = Lookup('gains', 2, 2)" \
        "power = load*gain" \
        "\$Export '$2' load power" \
        "\$SaveLookup 'gains' '$reports/gains.csv'" >"$doc"
}
# Relative names of the macro lie beside the document.
printf 'Solve\nSaveSolution solution.txt\nQuit\n' >"$job/nightly.kmf"
run() {  # the status of one run of the job
    local status=0
    (cd "$work" && "$kav" "$doc" "$job/nightly.kmf") 2>"$work/stderr.txt" || status=$?
    echo "$status"
}

printf '1,10\n2,20\n' >"$reports/gains.csv"

# The first night.
write_document 3 "$reports/power.csv"
status=$(run)
[[ $status == 0 ]] || fail "the first run ended with status $status: $(cat "$work/stderr.txt")"
expect_file "$reports/power.csv" '3.00000000E+00,6.00000000E+01'
grep -q '^power=60' "$job/solution.txt" || fail "the first solution is not beside the document: $(ls "$job")"
expect_said "The \$Export directive writes $reports/power.csv, outside the document's folder."
expect_said "The \$SaveLookup directive writes $reports/gains.csv, outside the document's folder."
[[ ! -e "$work/solution.txt" ]] || fail "the solution went to the working folder"
# The table was written back in the program's own form.
grep -q '^2.00000000E+00,2.00000000E+01' "$reports/gains.csv" || fail "gains.csv was not written: $(cat "$reports/gains.csv")"

# The document changes; the next night's outputs are new, not last night's.
touch -d '2001-01-01' "$reports/gains.csv" "$reports/power.csv" "$job/solution.txt"
write_document 5 "$reports/power.csv"
status=$(run)
[[ $status == 0 ]] || fail "the second run ended with status $status: $(cat "$work/stderr.txt")"
expect_file "$reports/power.csv" '5.00000000E+00,1.00000000E+02'
grep -q '^power=100' "$job/solution.txt" || fail "the second solution is old: $(cat "$job/solution.txt")"
for output in "$reports/gains.csv" "$reports/power.csv" "$job/solution.txt"; do
    [[ $(stat -c %Y "$output") -gt $(date -d '2001-01-02' +%s) ]] || fail "$output was not written again"
done

# An output that is no plain file: status 1 and the reason on stderr.
mkdir "$reports/blocked.csv"
write_document 7 "$reports/blocked.csv"
status=$(run)
[[ $status == 1 ]] || fail "a refused export ended with status $status"
expect_said "$reports/blocked.csv is a folder, not a file."

# A document that does not open: status 1 before the macro runs.
rm "$job/solution.txt"
printf 'x = 1\r\n' >"$doc"
printf '\xe2\x9c\x93 = 2\r\n' >>"$doc"
status=$(run)
[[ $status == 1 ]] || fail "a document that did not open ended with status $status"
expect_said "was not opened; the macro $job/nightly.kmf did not run."
[[ ! -e "$job/solution.txt" ]] || fail "the macro ran without its document"

# An export file (.XPT) that the program wrote runs as the document does.
printf 'x = 2\r\ny = 3*x\r\n' >"$doc"
printf 'Save %s\nQuit\n' "$job/plant.xpt" >"$job/export.kmf"
status=0
(cd "$work" && "$kav" "$doc" "$job/export.kmf") 2>"$work/stderr.txt" || status=$?
[[ $status == 0 && -s "$job/plant.xpt" ]] || fail "plant.xpt was not written ($status): $(cat "$work/stderr.txt")"
rm -f "$job/solution.txt"
status=0
(cd "$work" && "$kav" "$job/plant.xpt" "$job/nightly.kmf") 2>"$work/stderr.txt" || status=$?
[[ $status == 0 ]] || fail "the export file's run ended with status $status: $(cat "$work/stderr.txt")"
grep -q '^y=6' "$job/solution.txt" 2>/dev/null || fail "the export file was not solved: $(cat "$job/solution.txt" 2>&1)"

# A data log with a header line that a lookup file does not allow: the run
# ends at it with status 1 and the reason; the table it named is said to
# be missing, never an unknown command.
printf 'Time\tTemp\n1\t20\n' >"$job/d.txt"
printf 'OpenLookup %s\nSaveLookup %s %s\n' "$job/d.txt" "'d'" "$job/o.txt" >"$job/lookup.kmf"
status=0
(cd "$work" && "$kav" "$doc" "$job/lookup.kmf") 2>"$work/stderr.txt" || status=$?
[[ $status == 1 ]] || fail "a lookup file that was not read ended with status $status"
expect_said "it holds a header line in row 1 (Time Temp), which a text lookup file does not allow"
[[ ! -e "$job/o.txt" ]] || fail "the run went on after the lookup file was refused"
printf 'SaveLookup %s %s\n' "'Lookup 1'" "$job/o.txt" >"$job/missing.kmf"
status=0
(cd "$work" && "$kav" "$doc" "$job/missing.kmf") 2>"$work/stderr.txt" || status=$?
[[ $status == 1 ]] || fail "a missing table ended with status $status"
expect_said "Lookup table Lookup 1 does not exist."
! grep -q "Unrecognized command" "$work/stderr.txt" || fail "a missing table was an unknown command"

if ((failures > 0)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "the nightly job ran twice with new outputs; its failures said so"
