; A stand-in for the chip writers until they are written: the three
; routines that the track player calls, doing nothing but the "y" writes.
; It exports chips_stub so that the tests know no channel is written.
.include "interface.inc"

.export chips_stub
chips_stub = 1

.segment "ZEROPAGE"
saved_y:        .res 1

.segment "CODE"
chip_start_up:
        rts

chip_update:                        ; apart from chip_start_up: the tests stop here
        rts

; A = value to (write_address); X and Y kept.
write_register:
        sty saved_y
        ldy #0
        sta (write_address),y
        ldy saved_y
        rts
