BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc4_:
PUSH DWORD 7
PUSH DWORD -5
CALL _add_

POP DWORD [_label0_]

RETN

_ENTRY_:
PUSH DWORD [_label0_]
POP DWORD [_label0_]

PUSH DWORD [_label0_]
POP DWORD [_label0_]

PUSH DWORD [_label0_]
CALL _neg_
POP DWORD [_label0_]

PUSH DWORD [_label0_]
POP DWORD [_label0_]

PUSH DWORD 7
PUSH DWORD 2
CALL _sub_

PUSH DWORD 1
CALL _sub_

POP DWORD [_label0_]

PUSH DWORD 2
PUSH DWORD 3
CALL _mul_

PUSH DWORD 4
PUSH DWORD 5
CALL _mul_

CALL _add_

POP DWORD [_label0_]

PUSH DWORD 2
PUSH DWORD 3
PUSH DWORD 4
CALL _mul_

CALL _add_

POP DWORD [_label0_]

PUSH DWORD 2
PUSH DWORD 3
CALL _add_

PUSH DWORD 4
CALL _mul_

POP DWORD [_label0_]

PUSH DWORD 1
PUSH DWORD 0
CALL _add_

POP DWORD [_label0_]

PUSH DWORD 7
POP DWORD [_label0_]

CALL _wherey_
PUSH DWORD [_label1_]
CALL _div_

POP DWORD [_label0_]

PUSH DWORD 2147483647
CALL _neg_
PUSH DWORD 1
CALL _sub_

POP DWORD [_label0_]

PUSH DWORD [_label1_]
POP DWORD [_label0_]



INT 20H


_label0_     DD 0
_label1_     DD 0



_loclabel0_     DD 0
@RUNTIME@


END
