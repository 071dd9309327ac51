# Shell helpers for the tests that drive the real executable on an X display; source it.

# Prints the id of the first mapped window with exactly this title, waiting up to 10 s.
window_of() {
    for _ in $(seq 100); do
        for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            echo "$w"
            return 0
        done
        sleep 0.1
    done
    return 1
}
