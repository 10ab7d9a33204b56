BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc3_:
RETN

_proc4_:
PUSH DWORD [_loclabel4_]
PUSH DWORD 5
CALL _mod_
POP DWORD [_loclabel4_]

PUSH DWORD 1
POP DWORD [_loclabel4_]

PUSH DWORD [_loclabel4_]
PUSH DWORD 2
CALL _add_
POP DWORD [_loclabel4_]

PUSH DWORD [_loclabel4_]
PUSH DWORD 3
CALL _sub_
POP DWORD [_loclabel4_]

PUSH DWORD [_loclabel4_]
PUSH DWORD [_loclabel3_]
CALL _mul_
POP DWORD [_loclabel4_]

PUSH DWORD [_loclabel4_]
PUSH DWORD [_label1_]
PUSH DWORD 1
CALL _add_

CALL _div_
POP DWORD [_loclabel4_]

RETN

_ENTRY_:
PUSH DWORD 5
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 5
CALL _add_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 5
CALL _sub_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 5
CALL _mul_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 5
CALL _div_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 5
CALL _mod_
POP DWORD [_label2_]



INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
_loclabel4_     DD 0
@RUNTIME@


END
