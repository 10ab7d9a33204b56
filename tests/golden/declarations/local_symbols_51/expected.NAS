BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc0_:
