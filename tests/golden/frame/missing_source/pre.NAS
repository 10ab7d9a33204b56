; an older output that must stay untouched
INT 20H
