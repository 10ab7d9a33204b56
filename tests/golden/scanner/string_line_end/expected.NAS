BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD 1
CALL _print_longint_

CALL _print_longint_

PUSH DWORD 2
CALL _print_longint_

PUSH DWORD 3
CALL _print_longint_

CALL _print_longint_

PUSH DWORD 4
CALL _print_longint_



INT 20H
@RUNTIME@


END
