BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
RETN

_proc3_:
PUSH DWORD [_loclabel3_]
PUSH DWORD 1
CALL _sub_

CALL _neg_
POP DWORD [_loclabel3_]

RETN

_ENTRY_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]
PUSH DWORD 2
CALL _mul_

CALL _add_

POP DWORD [_label0_]

PUSH DWORD 5
POP DWORD [_label0_]

PUSH DWORD 5
CALL _neg_
POP DWORD [_label0_]

PUSH DWORD [_label0_]
PUSH DWORD [_label1_]
CALL _neg_
CALL _sub_

POP DWORD [_label0_]

CALL _wherex_
PUSH DWORD 2
CALL _mod_

POP DWORD [_label0_]



INT 20H


_label0_     DD 0
_label1_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
@RUNTIME@


END
