BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc1_:
RETN

_ENTRY_:
CALL _neg_
POP DWORD [_label0_]

PUSH DWORD 1
CALL _add_

POP DWORD [_label0_]

PUSH DWORD 2
CALL _mul_

POP DWORD [_label0_]

PUSH DWORD 3
CALL _sub_

POP DWORD [_label0_]



INT 20H


_label0_     DD 0

@RUNTIME@


END
