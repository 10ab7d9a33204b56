BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD 2
PUSH DWORD 3
CALL _add_

POP DWORD [_label0_]

PUSH DWORD [_label0_]
CALL _print_longint_

CALL _print_endl_


INT 20H


_label0_     DD 0

@RUNTIME@


END
