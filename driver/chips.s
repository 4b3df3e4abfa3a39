; The chip writers of the sound driver: from the channel frame that the track
; player leaves for a track, that track's channel registers, write for write
; as the driver model makes them (play/driver_model.h lists every choice):
; a register is written when its value differs from the one last written
; there, the writes that restart something at every key on, and the pitch
; of every chip from the tables of pitch_tables.inc.

.include "interface.inc"

.export chip_init, chip_start_up, chip_update, write_register
; For the tests: the pitch of one kind of register for a track's frame.
.export note_pitch, vrc7_pitch, pitch_value, namco_row, vrc7_block


; ------------------------------------------------------------ the chips
APU_STATUS              = $4015
APU_FRAME_COUNTER       = $4017
APU_CHANNELS_ON         = $0f       ; pulses, triangle, noise; the sample stopped
APU_SAMPLE_START        = $1f
FRAME_COUNTER_NO_IRQ    = $40
APU_CONSTANT_VOLUME     = $30       ; length counter halted, constant volume
APU_LENGTH_LOAD         = $08
APU_SWEEP_ENABLE        = $80
APU_SWEEP_SHIFT         = $07
APU_NOISE_INDEX         = $0f
NOISE_SHORT_MODE        = $80
TRIANGLE_ON             = $ff
TRIANGLE_OFF            = $80
APU_NOISE_LENGTH        = $400f
APU_DMC_CONTROL         = $4010
APU_DMC_LEVEL           = $4011
APU_DMC_ADDRESS         = $4012
APU_DMC_LENGTH          = $4013
DMC_CONTROL_BITS        = $4f       ; rate and loop; the interrupt bit stays off
DMC_LEVEL_MASK          = $7f
DMC_KEEP_LEVEL          = $ff
DEFAULT_DUTY            = 2
VOLUME_TOP              = 15
MMC5_STATUS             = $5015
MMC5_PULSES_ON          = $03
VRC6_CONTROL            = $9003
VRC6_ENABLE             = $80
SAW_FULL                = 31
SAW_RATE_TOP            = 42
SAMPLE_BANKS_4K         = 4         ; the first page of samples: 8 KB banks 2 and 3
VRC7_SELECT             = $9010
VRC7_DATA               = $9030
VRC7_KEY_BLOCK          = $20
VRC7_FNUMBER_LOW        = $10
VRC7_INSTRUMENT_VOLUME  = $30
VRC7_KEY_ON             = $10
VRC7_TONE_BYTES         = 8
VRC7_REGISTERS          = $36       ; $00-$35: the custom tone and six channels
VRC7_FNUMBER_TOP_HIGH   = $01       ; F-number 511
VRC7_BLOCK_TOP          = 7
; After a write to $9030 the chip takes the next one 42 cycles later: the
; wait loop's turns after write_register's own cycles.
VRC7_WAIT_TURNS         = 2
NAMCO_ADDRESS           = $f800
NAMCO_DATA              = $4800
NAMCO_RAM               = $80
NAMCO_TOP_CHANNEL       = $78
NAMCO_FREQ_LOW          = 0
NAMCO_FREQ_MIDDLE       = 2
NAMCO_LENGTH_FREQ_HIGH  = 4
NAMCO_WAVE_ADDRESS      = 6
NAMCO_VOLUME            = 7
NAMCO_DEFAULT_LENGTH    = 32
NAMCO_LENGTH_CODES      = 8
NAMCO_FREQ_HIGH_MASK    = $03
FME7_SELECT             = $c000
FME7_DATA               = $e000
FME7_REGISTERS          = $0e
FME7_NOISE_PERIOD       = $06
FME7_MIXER              = $07
FME7_VOLUME             = $08
FME7_ENVELOPE_LOW       = $0b
FME7_ENVELOPE_HIGH      = $0c
FME7_ENVELOPE_SHAPE     = $0d
FME7_USE_ENVELOPE       = $10
FME7_ENVELOPE_VOLUME    = 16        ; volumes from here on hand over to the envelope
FME7_SHAPE_MASK         = $0f
FME7_NOISE_PERIOD_TOP   = $1f
FDS_IO_ENABLE           = $4023
FDS_IO_SOUND_ON         = $83
FDS_WAVE_RAM            = $4040
FDS_WAVE_SIZE           = 64
FDS_MOD_GAIN            = $4084
FDS_MOD_FREQ_HIGH       = $4087
FDS_MOD_TABLE           = $4088
FDS_WAVE_WRITE          = $4089
FDS_ENVELOPE_SPEED      = $408a
FDS_ENVELOPE_SPEED_BIOS = $e8
FDS_DIRECT_GAIN         = $80
FDS_MOD_HALT            = $80
FDS_WAVE_WRITABLE       = $80
FDS_MASTER_FULL         = $00
FDS_ENVELOPE_UP         = $40
FDS_GAIN_FULL           = 32
FDS_GAIN_TOP            = 63
FDS_EFFECT_ROW          = 16
FDS_EFFECT_END          = $ff
FDS_MOD_ROW             = 32
FDS_MOD_VALUE_MASK      = $07
NONE                    = $ff       ; no wave loaded, no "MH" in force
NOTES                   = 12
NOTE_STEPS              = 16        ; a note code's low four bits: 12 to 15 lie below c
NAMCO_NOTES             = (PITCH_NAMCO - PITCH_OCTAVE_FIRST) * NOTES ; its entries in pitch_table_*

; The tracks of each chip.
TRACK_DPCM              = 4
FIRST_VRC7              = 6
FIRST_VRC6              = 12
TRACK_SAW               = 14
TRACK_FDS               = 15
FIRST_N106              = 15
FIRST_FME7              = 23
FIRST_MMC5              = 26

; ------------------------------------------------- the record of writes
; Every register that is written only when its value changes has a slot:
; the value last written there and whether it was written at all. The
; slots of the CPU's registers are listed in slot_base; then come the
; FME7's registers, by their numbers. The VRC7's registers have their own
; record in the work RAM, by their numbers; the namco106's 128 bytes too,
; with a byte each there that says whether it was written.
SLOT_PULSE1             = 0         ; $4000-$4003
SLOT_PULSE2             = 4         ; $4004-$4007
SLOT_TRIANGLE           = 8         ; $4008, $400a, $400b
SLOT_NOISE              = 11        ; $400c, $400e
SLOT_FDS_VOLUME         = 13        ; $4080, $4082, $4083
SLOT_FDS_PITCH          = 14
SLOT_APU_PAGE_END       = 16        ; the slots above lie in the $40xx page
SLOT_MMC5_PULSE1        = 16        ; $5000-$5003
SLOT_MMC5_PULSE2        = 20        ; $5004-$5007
SLOT_VRC6_PULSE1        = 24        ; $9000-$9002
SLOT_VRC6_PULSE2        = 27        ; $a000-$a002
SLOT_VRC6_SAW           = 30        ; $b000-$b002
SLOT_SAMPLE_BANKS       = 33        ; $5ffc-$5fff
CPU_SLOTS               = 37
SLOT_FME7               = CPU_SLOTS
SLOTS                   = SLOT_FME7 + FME7_REGISTERS
NAMCO_CHANNELS          = 8
NAMCO_WAVE_AREA         = $40       ; below the channels' bytes: where the waves lie
NAMCO_KEPT_TONES        = 64        ; the tones whose waves namco_in_place follows
.assert NAMCO_KEPT_TONES / 8 = NAMCO_CHANNELS, error, "a write among the waves forgets namco_in_place and the channels' memos in one loop"

.segment "ZEROPAGE"
pitch_value:      .res 3    ; note_pitch's result; vrc7_pitch's F-number
namco_row:        .res 1    ; namco106: the wave length's row of namco_product
vrc7_block:       .res 1
acc:              .res 4    ; the pitch arithmetic
acc_above:        .res 4    ; 0 from chip_init on: what shift_round reads past acc
pointer:          .res 2    ; a table's row
register:         .res 2    ; the CPU register a slot stands for
value:            .res 1
saved_x:          .res 1
saved_y:          .res 1
kind:             .res 1
octave:           .res 1
note:             .res 1
shift:            .res 1
temp:             .res 3
count:            .res 1
entry:            .res 1
wave_address:     .res 1
wave_bytes:       .res 1
sample_bytes:     .res 4    ; a sample's row: rate and loop, level, address, length
namco_ready:      .res NAMCO_CHANNELS ; non-zero: the channel's five bytes were all written
namco_in_place:   .res NAMCO_KEPT_TONES / 8 ; bit (tone & 7) of byte tone / 8: the record holds the wave
namco_quick:      .res 1    ; bit 7: the channel's bytes were all written, set_namco and put_namco trust it
namco_any_in_place: .res 1  ; non-zero: a bit of namco_in_place may be set
fds_wave:         .res 1    ; the wave in the FDS's wave RAM
fds_effect:       .res 1    ; the "MH" in force
fds_pending:      .res 1    ; an "MH" waits for its delay
fds_running:      .res 1    ; the modulation runs
swept:            .res 2    ; a note of pulse A or B swept its period
fme7_modes:       .res 3    ; each FME7 channel's mixer mode
vrc7_custom:      .res 1    ; the "@OP" whose bytes the custom instrument's record holds
routine_vector:   .res 2    ; chip_update's jump
.assert <routine_vector <> $ff, lderror, "JMP (routine_vector) takes its high byte from the same page"

.segment "BSS"
cache:            .res SLOTS
written:          .res SLOTS
namco_cache:      .res NAMCO_RAM
; Each namco106 channel's tone when its wave was last put in place, that
; wave's samples (0: nothing kept, as after any write among the waves)
; and address.
namco_memo_tone:    .res NAMCO_CHANNELS
namco_memo_samples: .res NAMCO_CHANNELS
namco_memo_address: .res NAMCO_CHANNELS
; Each namco106 channel's count bits in its volume byte: the top
; channel's namco_count, 0 for the others.
namco_counts:       .res NAMCO_CHANNELS
; Each track's pitch before its offset, and what it was worked out from
; (a track's kind never changes: the kind needs no keeping); the row by
; namco106 channel.
memo_row:         .res NAMCO_CHANNELS
memo_note:        .res TRACKS   ; $ff, no note code, from chip_init on: nothing kept
memo_arp:         .res TRACKS
memo_lo:          .res TRACKS
memo_mid:         .res TRACKS
memo_hi:          .res TRACKS
; Each track's routine, as chip_init chooses it (routine_lo/hi).
track_routine_lo: .res TRACKS
track_routine_hi: .res TRACKS

.segment "WRAM"
vrc7_cache:       .res VRC7_REGISTERS ; the value last written to each VRC7 register
vrc7_written:     .res VRC7_REGISTERS ; non-zero: that register was written
namco_written:    .res NAMCO_RAM ; non-zero: the namco106 address was written
; namco106: each note of the pitch table times channels × samples / 4,
; halved (each shift of it drops that bit, the half it rounds by lying
; above it), in four bytes, for every wave length: row (samples / 4 - 1)
; × NOTES holds the notes of that length. chip_init works them out, so
; that no frame multiplies.
NAMCO_PRODUCTS          = NAMCO_LENGTH_CODES * NOTES
namco_product_0:  .res NAMCO_PRODUCTS
namco_product_1:  .res NAMCO_PRODUCTS
namco_product_2:  .res NAMCO_PRODUCTS
namco_product_3:  .res NAMCO_PRODUCTS
; The octave and note of each semitone from the lowest c on, for those
; SEMITONE_ROWS that songs mostly play (chip_init fills them).
SEMITONE_ROWS           = 96
semitone_octave:  .res SEMITONE_ROWS
semitone_note:    .res SEMITONE_ROWS

.segment "CODE"


; ------------------------------------------------------------ writing
; A = value to (write_address); keeps X and Y. After the VRC7's data port
; the routine waits, so that the next VRC7 write comes 42 cycles later.
write_register:
        sty saved_y
        ldy #0
        sta (write_address),y
        ldy write_address+1
        cpy #>VRC7_DATA
        beq @vrc7
@done:  ldy saved_y
        rts
@vrc7:  ldy write_address
        cpy #<VRC7_DATA
        bne @done
        ldy #VRC7_WAIT_TURNS
@wait:  dey
        bne @wait
        ldy saved_y
        rts

; A = value for the CPU register of slot Y, written if it differs from the
; last written; keeps A, X and Y.
set_slot:
        cmp cache,y
        bne put_slot
        lda written,y
        beq @unwritten
        lda cache,y             ; (the value)
        rts
@unwritten:
        lda cache,y
; A = value for slot Y's register, written whatever it held; keeps A, X, Y.
put_slot:
        sta cache,y
        lda slot_base_lo,y
        sta register
        lda slot_base_hi,y
        sta register+1
        sta written,y           ; (no base's high byte is 0)
        lda cache,y
        sta (register),y        ; the base plus Y: the slot's register
        rts

; A = value to the CPU address (write_address) set by the caller, written
; whatever it held, and recorded when a slot stands for it (the "MH" rows
; may name any register of the $40xx page).
put_apu_page:
        sta value
        ldy write_address
        cpy #<FDS_MOD_GAIN
        bcs @no_slot            ; no slot lies from $4084 on: the modulation's registers
        ldy #SLOT_APU_PAGE_END - 1
@find:  tya                     ; the slot's register, low byte
        clc
        adc slot_base_lo,y
        cmp write_address
        beq @slot
        dey
        bpl @find
@no_slot:
        lda value
        jmp write_register
@slot:  lda value
        jmp put_slot

; A = value, Y = the VRC7 register: written when it differs; keeps X and Y.
; The chip takes its data 6 cycles after the address (9 here) and the next
; write 42 cycles after the data: the record kept after the data and the
; wait (15 cycles), the way back (6), the least work of a caller between
; two calls (12: the custom tone's loop), the call (6) and the way to the
; address port (11) give it 50; the 21 cycles from the data to the caller
; are those the routine always took, for a "y" write to the chip after it.
set_vrc7:
        cmp vrc7_cache,y
        bne @put
        lda vrc7_written,y
        bne @same
        lda vrc7_cache,y        ; (the value)
@put:   sty VRC7_SELECT
        sta vrc7_cache,y
        sta VRC7_DATA
        lda #1
        sta vrc7_written,y
        nop                     ; the chip's wait
        nop
        nop
        nop
@same:  rts

; A = value, Y = the FME7 register: written when it differs (put_fme7:
; whatever it held); keeps X and Y.
set_fme7:
        cmp cache+SLOT_FME7,y
        bne put_fme7
        sta value
        lda written+SLOT_FME7,y
        beq :+
        rts
:       lda value
put_fme7:
        sty FME7_SELECT
        sta FME7_DATA
        sta cache+SLOT_FME7,y
        lda #1
        sta written+SLOT_FME7,y
        rts

; A = value, Y = the namco106 RAM address: written when it differs; keeps
; X and Y. The record is trusted as written when namco_quick's bit 7 says
; so (the caller knows); otherwise namco_written is looked at.
set_namco:
        cmp namco_cache,y
        bne put_namco
        bit namco_quick
        bmi @same
        sta value
        lda namco_written,y
        bne @same
        lda value
        jmp put_namco
@same:  rts
; set_namco in place: no call while the value is the record's and the
; record is trusted, put_namco called straight when it differs.
.macro set_namco_byte
.local put, done
        cmp namco_cache,y
        bne put
        bit namco_quick
        bmi done
        jsr set_namco
        jmp done
put:    jsr put_namco
done:
.endmacro

; A = value for namco106 address Y, whatever it held; keeps X and Y.
; While namco_quick's bit 7 is set the address is one of the channel's
; five bytes, all written before: namco_written says so already and it
; lies above the waves, so the write itself is all there is to do.
put_namco:
        sta namco_cache,y
        sty NAMCO_ADDRESS
        sta NAMCO_DATA
        bit namco_quick
        bmi @done
        lda #1
        sta namco_written,y
        cpy #NAMCO_WAVE_AREA
        bcs @kept
        ; a write among the waves: no wave is known to be in place, nor
        ; kept by a channel
        lda namco_any_in_place
        beq @kept
        jsr namco_forget
@kept:  lda namco_cache,y
@done:  rts

; A write among the waves: no wave is known to be in place, nor kept by
; a channel. Keeps X and Y.
namco_forget:
        lda #0
        sta namco_any_in_place
.repeat NAMCO_CHANNELS, byte
        sta namco_in_place+byte ; (as many bytes as channels)
        sta namco_memo_samples+byte
.endrepeat
        rts

; ----------------------------------------------------------- start-up
; Called by INIT once it has cleared the RAM (the record of writes and
; the pitches kept lie in the BSS and the work RAM: nothing written yet,
; nothing kept): what the chip writers can work out before any frame,
; which the first PLAY's cycles then need not hold. The state in the zero
; page, each track's routine, the semitones' octaves and notes, the
; tracks' pitch memos marked empty; for the namco106, the count bits of
; the top channel and namco_product: each note of the table added up
; channels times per sample length step. Keeps nothing.
chip_init:
        lda #0
        sta acc_above
        sta acc_above+1
        sta acc_above+2
        sta acc_above+3
        ldx #SEMITONE_ROWS - 1  ; the semitones' octaves and notes, from the top
        ldy #SEMITONE_ROWS / NOTES - 1
@octave:
        lda #NOTES - 1
        sta note
@semitone:
        tya
        sta semitone_octave,x
        lda note
        sta semitone_note,x
        dex
        dec note
        bpl @semitone
        dey
        bpl @octave
        lda #$ff                ; no pitch kept: no note code is $ff
        ldx #TRACKS - 1
@no_memo:
        sta memo_note,x
        dex
        bpl @no_memo
        lda #0
        ldy #NAMCO_CHANNELS + NAMCO_KEPT_TONES / 8 + 2
@clear_namco:
        sta namco_ready-1,y     ; the namco106 flags
        dey
        bne @clear_namco
        sta swept
        sta swept+1
        sta fme7_modes
        sta fme7_modes+1
        sta fme7_modes+2
        sta fds_pending
        sta fds_running
        lda #NONE
        sta fds_wave
        sta fds_effect
        sta vrc7_custom
        ; each track's routine: its channel's, none when the song has not its
        ; chip, the FDS's on track P when the song has the FDS
        lda SONG_HEADER+HDR_CHIPS
        sta temp
        ldx #TRACKS - 1
@routine:
        lda track_chip,x
        beq @present
        and temp
        beq @chosen             ; (0: ROUTINE_NONE)
@present:
        lda track_channel_routine,x
@chosen:
        tay
        lda routine_lo,y
        sta track_routine_lo,x
        lda routine_hi,y
        sta track_routine_hi,x
        dex
        bpl @routine
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_FDS
        beq @no_fds_track
        lda #<fds
        sta track_routine_lo+TRACK_FDS
        lda #>fds
        sta track_routine_hi+TRACK_FDS
@no_fds_track:
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_N106
        beq @done
        jsr namco_count
        sta namco_counts
        ldx #NOTES - 1
@note:  stx note
        lda pitch_table_lo+NAMCO_NOTES,x
        sta temp
        lda pitch_table_mid+NAMCO_NOTES,x
        sta temp+1
        lda pitch_table_hi+NAMCO_NOTES,x
        sta temp+2
        lda #0
        sta acc
        sta acc+1
        sta acc+2
        sta acc+3
        ldy #NAMCO_LENGTH_CODES ; the lengths left
@length:
        lda SONG_HEADER+HDR_N106_CHANNELS ; (1 to 8)
        sta count
@add:   clc                     ; four more samples: the note once per channel
        lda acc
        adc temp
        sta acc
        lda acc+1
        adc temp+1
        sta acc+1
        lda acc+2
        adc temp+2
        sta acc+2
        bcc :+
        inc acc+3
:       dec count
        bne @add
        lda acc+3               ; the sum halved
        lsr
        sta namco_product_3,x
        lda acc+2
        ror
        sta namco_product_2,x
        lda acc+1
        ror
        sta namco_product_1,x
        lda acc
        ror
        sta namco_product_0,x
        txa                     ; the next length's row
        clc
        adc #NOTES
        tax
        dey
        bne @length
        ldx note
        dex
        bpl @note
@done:  rts

; The writes before any track's, the record of them kept (chip_init has
; set the state up).
chip_start_up:
        lda #APU_CHANNELS_ON
        sta APU_STATUS
        lda #FRAME_COUNTER_NO_IRQ
        sta APU_FRAME_COUNTER
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_VRC6
        beq @no_vrc6
        lda #0
        sta VRC6_CONTROL
@no_vrc6:
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_FDS
        beq @no_fds
        lda #FDS_IO_SOUND_ON
        sta FDS_IO_ENABLE
        lda #FDS_ENVELOPE_SPEED_BIOS
        sta FDS_ENVELOPE_SPEED
        lda #FDS_DIRECT_GAIN
        sta FDS_MOD_GAIN
        lda #FDS_MOD_HALT
        sta FDS_MOD_FREQ_HIGH
@no_fds:
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_MMC5
        beq @no_mmc5
        lda #MMC5_PULSES_ON
        sta MMC5_STATUS
@no_mmc5:
        lda SONG_HEADER+HDR_CHIPS
        and #CHIP_N106
        beq @no_n106
        lda namco_counts        ; the top channel's
        ldy #NAMCO_TOP_CHANNEL + NAMCO_VOLUME
        jsr put_namco
@no_n106:
        lda SONG_HEADER+HDR_SAMPLES_BANKED
        beq @done
        ldy #SLOT_SAMPLE_BANKS
        lda #SAMPLE_BANKS_4K
@banks: jsr put_slot            ; (A is kept)
        clc
        adc #1
        iny
        cpy #SLOT_SAMPLE_BANKS + 4
        bne @banks
@done:  rts

; ------------------------------------------------------------- tracks
; X = track index: that track's channel registers for this frame, by the
; routine that chip_init chose for the track.
chip_update:
        lda track_routine_lo,x
        sta routine_vector
        lda track_routine_hi,x
        sta routine_vector+1
        jmp (routine_vector)
no_channel:
        rts

; A = the volume a four-bit channel plays when keyed: the volume, at
; most 15, full before any volume. X = track; keeps Y. In place, as the
; busiest channels take it every frame.
.macro level15
        lda cf_flags,x
        and #CF_VOLUME
        beq :+
        lda cf_volume,x
        cmp #VOLUME_TOP
        bcc :++
:       lda #VOLUME_TOP
:
.endmacro

; A = the tone of the frame: cf_tone, 0 before any. X = track; keeps Y.
.macro tone_or_zero
        lda cf_flags,x
        and #CF_TONE
        beq :+
        lda cf_tone,x
:
.endmacro

; A = the volume to write: 0 while no key is held, else level15. X =
; track; keeps Y. In place, as level15.
.macro keyed_level15
        lda cf_flags,x
        and #CF_KEYED
        beq :++                 ; no key: 0
        lda cf_flags,x
        and #CF_VOLUME
        beq :+
        lda cf_volume,x
        cmp #VOLUME_TOP
        bcc :+++
:       lda #VOLUME_TOP
        bne :++
:       lda #0
:
.endmacro

; A = the duty of a pulse (mask: the mask of its bits): the tone's, 2
; before any. X = track; keeps Y. In place, as level15.
.macro duty mask
        lda cf_flags,x
        and #CF_TONE
        beq :+
        lda cf_tone,x
        and #mask
        jmp :++
:       lda #DEFAULT_DUTY
:
.endmacro

; -------------------------------------------------------------- pulses
pulse_2a03:
        txa
        asl
        asl
        sta temp+1              ; the slot of $4000 or $4004
        lda #1
        bne pulse
pulse_mmc5:
        lda mmc5_pulse_slots-FIRST_MMC5,x
        sta temp+1              ; the slot of $5000 or $5004
        lda #0
pulse:
        sta temp+2              ; 1: the track has a sweep unit
        duty 3
        lsr
        ror
        ror
        ora #APU_CONSTANT_VOLUME
        sta count
        keyed_level15
        ora count
        ldy temp+1
        jsr set_slot
        lda #0
        sta count               ; bit 7: sweeping, bit 6: restate the period
        lda temp+2
        beq @pitch_or_not
        lda cf_sweep,x
        and #APU_SWEEP_ENABLE
        beq @sweep
        lda cf_sweep,x
        and #APU_SWEEP_SHIFT
        beq @sweep
        lda #$80
        sta count
@sweep: iny
        lda cf_flags,x
        and #CF_KEY_ON
        beq @set_sweep
        bit count
        bpl @set_sweep
        lda cf_sweep,x
        jsr put_slot
        jmp @key_on
@set_sweep:
        lda cf_sweep,x
        jsr set_slot
@key_on:
        lda cf_flags,x
        and #CF_KEY_ON
        beq @pitch_or_not
        lda swept,x             ; tracks 0 and 1
        beq @kept
        lda #$40
        ora count
        sta count
@kept:  lda count
        and #$80
        sta swept,x
@pitch_or_not:
        lda cf_flags,x
        and #CF_KEYED
        beq @done
        bit count
        bpl @pitch
        lda cf_flags,x
        and #CF_KEY_ON
        beq @done
@pitch: ldy #PITCH_PULSE
        jsr period_pitch
        ldy temp+1
        iny
        iny
        lda pitch_value
        bit count
        bvs @restate
        jsr set_slot
        jmp @high
@restate:
        jsr put_slot
@high:  iny
        lda pitch_value+1
        ora #APU_LENGTH_LOAD
        jmp put_or_set_on_key
@done:  rts

; A = value for slot Y: put at a key on, set otherwise.
put_or_set_on_key:
        sta value
        lda cf_flags,x
        and #CF_KEY_ON
        beq @set
        lda value
        jmp put_slot
@set:   lda value
        jmp set_slot

; ------------------------------------------------------------ triangle
triangle:
        lda cf_flags,x
        and #CF_KEYED
        beq @off
        lda cf_flags,x
        and #CF_VOLUME
        beq @on
        lda cf_volume,x
        beq @off
@on:    lda #TRIANGLE_ON
        bne @set
@off:   lda #TRIANGLE_OFF
@set:   ldy #SLOT_TRIANGLE
        jsr set_slot
        lda cf_flags,x
        and #CF_KEYED
        beq @done
        ldy #PITCH_TRIANGLE
        jsr period_pitch
        lda pitch_value
        ldy #SLOT_TRIANGLE + 1
        jsr set_slot
        lda pitch_value+1
        ora #APU_LENGTH_LOAD
        ldy #SLOT_TRIANGLE + 2
        jmp put_or_set_on_key
@done:  rts

; --------------------------------------------------------------- noise
noise:
        keyed_level15
        ora #APU_CONSTANT_VOLUME
        ldy #SLOT_NOISE
        jsr set_slot
        lda cf_flags,x
        and #CF_KEYED
        beq @done
        lda cf_flags,x
        and #CF_RAW
        beq @note
        lda cf_raw_lo,x
        jmp @index
@note:  lda cf_note,x
        clc
        adc cf_arp,x
@index: and #APU_NOISE_INDEX
        sta temp
        lda cf_mode,x
        lsr
        lda #0
        bcc @long
        lda #NOISE_SHORT_MODE
@long:  ora temp
        ldy #SLOT_NOISE + 1
        jsr set_slot
        lda cf_flags,x
        and #CF_KEY_ON
        beq @done
        lda #APU_LENGTH_LOAD
        sta APU_NOISE_LENGTH
@done:  rts

; ------------------------------------------------------------- samples
sample:
        lda cf_flags,x
        and #CF_SAMPLE_STOP
        beq @started
        lda #APU_CHANNELS_ON
        sta APU_STATUS
@started:
        lda cf_flags,x
        and #CF_KEY_ON | CF_RAW
        cmp #CF_KEY_ON
        beq @row
@out:   rts
@row:   ; the row: octave × 12 + the code's low four bits
        lda cf_note,x
        lsr
        lsr
        lsr
        lsr
        sta temp
        asl
        adc temp                ; × 3
        asl
        asl                     ; × 12
        sta temp
        lda cf_note,x
        and #NOTE_STEPS - 1
        clc
        adc temp
        sta temp+1              ; the row
        ldy #TABLE_ENTRY_SIZE * TBL_DPCM_ROWS
        jsr table_entry
        bcs @out
        lda temp+1
        asl
        asl
        tay
        lda (pointer),y
        sta sample_bytes
        iny
        lda (pointer),y
        sta sample_bytes+1
        iny
        lda (pointer),y
        sta sample_bytes+2
        iny
        lda (pointer),y
        sta sample_bytes+3
        ora sample_bytes+2
        ora sample_bytes+1
        ora sample_bytes
        beq @out                ; an unused row
        ldy #TABLE_ENTRY_SIZE * TBL_DPCM_BANKS
        lda SONG_HEADER+HDR_TABLES+TBL_FIELD_COUNT,y
        beq @play
        lda temp+1
        jsr table_entry
        bcs @play
        ldy temp+1
        lda (pointer),y         ; the first 4 KB bank of the sample's page
        ldy #SLOT_SAMPLE_BANKS
@bank:  jsr set_slot            ; (A is kept)
        clc
        adc #1
        iny
        cpy #SLOT_SAMPLE_BANKS + 4
        bne @bank
@play:  lda #APU_CHANNELS_ON
        sta APU_STATUS
        lda sample_bytes
        and #DMC_CONTROL_BITS
        sta APU_DMC_CONTROL
        lda sample_bytes+1
        cmp #DMC_KEEP_LEVEL
        beq @level_kept
        and #DMC_LEVEL_MASK
        sta APU_DMC_LEVEL
@level_kept:
        lda sample_bytes+2
        sta APU_DMC_ADDRESS
        lda sample_bytes+3
        sta APU_DMC_LENGTH
        lda #APU_SAMPLE_START
        sta APU_STATUS
@done:  rts

; A = row, Y = the table's place in the header (TABLE_ENTRY_SIZE × table):
; carry clear and `pointer` at the table, its bank mapped, when the row is
; within the table; carry set otherwise. Keeps X.
table_entry:
        cmp SONG_HEADER+HDR_TABLES+TBL_FIELD_COUNT,y
        bcs @none
        lda SONG_HEADER+HDR_TABLES+TBL_FIELD_BANK,y
        jsr map_bank
        lda SONG_HEADER+HDR_TABLES+TBL_FIELD_LO,y
        sta pointer
        lda SONG_HEADER+HDR_TABLES+TBL_FIELD_HI,y
        sta pointer+1
        clc
@none:  rts

; As table_entry for a table of words: carry clear and `pointer` at the
; data that row A names, when the row is within the table and defined.
table_word:
        sta entry
        jsr table_entry
        bcs @none
        lda entry
        asl
        tay
        lda (pointer),y
        sta entry
        iny
        lda (pointer),y
        sta pointer+1
        lda entry
        sta pointer
        ora pointer+1
        beq @none
        clc
        rts
@none:  sec
        rts

; ---------------------------------------------------------------- VRC6
vrc6_pulse:
        lda vrc6_pulse_slots-FIRST_VRC6,x
        sta temp+1              ; the slot of $9000 or $a000
        duty 7
        asl
        asl
        asl
        asl
        sta count
        keyed_level15
        ora count
        ldy temp+1
        jsr set_slot
        lda #PITCH_VRC6_PULSE
        jmp vrc6_period

vrc6_saw:
        lda cf_flags,x
        and #CF_KEYED
        beq @silent
        lda cf_flags,x
        and #CF_VOLUME
        beq @full
        lda cf_volume,x
        cmp #SAW_RATE_TOP
        bcc @rate
        lda #SAW_RATE_TOP
        bne @rate
@full:  lda #SAW_FULL
        bne @rate
@silent:
        lda #0
@rate:  ldy #SLOT_VRC6_SAW
        sty temp+1
        jsr set_slot
        lda #PITCH_VRC6_SAW
; A = the pitch kind, temp+1 = the channel's first slot: the period.
vrc6_period:
        tay
        lda cf_flags,x
        and #CF_KEYED
        beq @done
        jsr note_pitch
        ldy temp+1
        iny
        lda pitch_value
        jsr set_slot
        iny
        lda pitch_value+1
        ora #VRC6_ENABLE
        jmp set_slot
@done:  rts

; ---------------------------------------------------------------- VRC7
vrc7:
        lda vrc7_written+VRC7_KEY_BLOCK-FIRST_VRC7,x
        beq @held
        lda vrc7_cache+VRC7_KEY_BLOCK-FIRST_VRC7,x
@held:  sta count               ; the key register as last written (0: never)
        lda cf_flags,x
        and #CF_KEYED
        bne @keyed
        ldy vrc7_key_registers-FIRST_VRC7,x
        lda count
        and #<~VRC7_KEY_ON
        jmp set_vrc7
@keyed: tone_or_zero
        sta temp+2
        cmp vrc7_custom
        bne @look_up
        cmp #NONE
        bne @loaded             ; a custom tone whose bytes are what the record holds
@look_up:
        cmp SONG_HEADER+HDR_TABLES+TABLE_ENTRY_SIZE*TBL_VRC7_TONES+TBL_FIELD_COUNT
        bcs @instrument         ; past the table: no need to look
        ldy #TABLE_ENTRY_SIZE * TBL_VRC7_TONES
        jsr table_word
        bcs @instrument         ; no custom tone: the ROM instrument tone & 15
        ldy #0
@custom:
        lda (pointer),y
        jsr set_vrc7
        iny
        cpy #VRC7_TONE_BYTES
        bne @custom
        lda temp+2
        sta vrc7_custom
@loaded:
        lda #0                  ; instrument 0: the custom one
        beq @shifted
@instrument:
        lda temp+2
        asl
        asl
        asl
        asl
@shifted:
        sta temp+2
        ldy vrc7_volume_registers-FIRST_VRC7,x
        level15                 ; (keeps Y)
        eor #VOLUME_TOP         ; 15 - level
        ora temp+2
        jsr set_vrc7
        lda cf_flags,x
        and #CF_KEY_ON
        beq @pitch
        lda count
        and #VRC7_KEY_ON
        beq @pitch
        ldy vrc7_key_registers-FIRST_VRC7,x
        lda count
        and #<~VRC7_KEY_ON
        jsr set_vrc7
@pitch: jsr vrc7_pitch
        ldy vrc7_fnumber_registers-FIRST_VRC7,x
        lda pitch_value
        jsr set_vrc7
        ldy vrc7_key_registers-FIRST_VRC7,x
        lda vrc7_block
        asl
        ora pitch_value+1
        ora #VRC7_KEY_ON
        jmp set_vrc7

; ------------------------------------------------------------ namco106
; A = the count bits of the top channel's volume byte: (channels - 1) × 16.
namco_count:
        lda SONG_HEADER+HDR_N106_CHANNELS
        sec
        sbc #1
        asl
        asl
        asl
        asl
        rts

; The channels' arrays are read with X, the track: at array - FIRST_N106.
namco:
        lda namco_channel_bytes-FIRST_N106,x
        sta temp+1              ; the channel's bytes
        lda namco_ready-FIRST_N106,x
        sta namco_quick
        lda cf_flags,x
        and #CF_KEYED
        bne @keyed
        lda temp+1
        ora #NAMCO_VOLUME
        tay
        lda namco_counts-FIRST_N106,x
        jmp set_namco
@keyed: tone_or_zero
        sta shift               ; the tone
        ; the channel's tone as when its wave was last put in place, and the
        ; wave in place still (a write among the waves forgets every
        ; channel's): its length and address as then
        cmp namco_memo_tone-FIRST_N106,x
        bne @look_up
        lda namco_memo_samples-FIRST_N106,x
        beq @look_up            ; nothing kept
        sta temp+2
        lda namco_memo_address-FIRST_N106,x
        sta wave_address
        jmp @pitch
@look_up:
        lda #NAMCO_DEFAULT_LENGTH
        sta temp+2              ; the wave's samples
        lda #0
        sta wave_address
        lda shift
        cmp SONG_HEADER+HDR_TABLES+TABLE_ENTRY_SIZE*TBL_N106_WAVES+TBL_FIELD_COUNT
        bcs @pitch              ; past the waves: no need to look
        lda #0
        ldy #TABLE_ENTRY_SIZE * TBL_N106_INIT
        jsr table_entry
        bcs @pitch
        lda shift
        asl
        tay
        lda (pointer),y         ; the length code
        cmp #NAMCO_LENGTH_CODES
        bcs @pitch
        sta octave
        iny
        lda (pointer),y
        sta note                ; the wave's address
        lda shift
        ldy #TABLE_ENTRY_SIZE * TBL_N106_WAVES
        jsr table_word
        bcs @pitch
        lda note
        sta wave_address
        lda #NAMCO_LENGTH_CODES
        sec
        sbc octave
        asl
        asl
        sta temp+2
        jsr namco_wave
        lda namco_ready-FIRST_N106,x
        sta namco_quick
        lda #0                  ; kept when the wave is now in place
        bcc @keep
        lda temp+2
@keep:  sta namco_memo_samples-FIRST_N106,x
        lda shift
        sta namco_memo_tone-FIRST_N106,x
        lda wave_address
        sta namco_memo_address-FIRST_N106,x
@pitch: ; the row of the wave's length: (samples / 4 - 1) × 12
        lda temp+2              ; samples × 3 - 12
        asl
        adc temp+2              ; (samples is at most 32: no carry in)
        sec
        sbc #NOTES
        sta namco_row
        jsr namco_note
        ldy temp+1
        lda pitch_value
        set_namco_byte
        iny
        iny
        lda pitch_value+1
        set_namco_byte
        iny
        iny
        lda #0
        sec
        sbc temp+2
        ora pitch_value+2
        set_namco_byte
        iny
        iny
        lda wave_address
        set_namco_byte
        iny
        level15
        ora namco_counts-FIRST_N106,x
        set_namco_byte
        lda #$80                ; its five bytes are all written now
        sta namco_ready-FIRST_N106,x
        rts

; The wave's bytes at `pointer` (temp+2 samples, the tone in `shift`) where
; its address wave_address (in samples) lies, each written when it
; differs; nothing to compare when the record holds this wave in place and
; nothing was written among the waves since. Carry set: the wave is in
; place (namco_in_place says so). Keeps X.
namco_wave:
        lda shift
        cmp #NAMCO_KEPT_TONES
        bcs @compare
        lsr                     ; the tone's bit of namco_in_place
        lsr
        lsr
        tay
        lda namco_in_place,y
        ldy shift
        and namco_bit,y
        beq @compare
        sec
        rts
@compare:
        ; each byte as set_namco and put_namco write it (X the address,
        ; Y the wave's byte), the record trusted only where it was written
        lda temp+2
        lsr
        sta wave_bytes
        stx saved_x
        lda wave_address
        lsr
        tax                     ; the RAM address of the wave's first byte
        ldy #0
@byte:  lda namco_written,x
        beq @fresh
        lda (pointer),y
        cmp namco_cache,x
        beq @next
        bne @put
@fresh: lda (pointer),y
@put:   sta namco_cache,x
        stx NAMCO_ADDRESS
        sta NAMCO_DATA
        lda #1
        sta namco_written,x
        cpx #NAMCO_WAVE_AREA
        bcs @next
        lda namco_any_in_place  ; a write among the waves
        beq @next
        jsr namco_forget
.assert NAMCO_RAM = $80, error, "the RAM's end is where X turns negative"
@next:  inx                     ; the next address, round the RAM's end
        bpl :+
        ldx #0
:       iny
        cpy wave_bytes
        bne @byte
        ldx saved_x
        ; in place when it lies among the waves, whole
        lda wave_address
        lsr
        clc
        adc wave_bytes
        cmp #NAMCO_WAVE_AREA + 1
        bcs @not_kept
        lda shift
        cmp #NAMCO_KEPT_TONES
        bcs @not_kept
        jsr namco_tone_bit
        ora namco_in_place,y
        sta namco_in_place,y
        sta namco_any_in_place
        sec
        rts
@not_kept:
        clc
        rts

; The tone in `shift`: Y = its byte in namco_in_place, A = its bit there.
namco_tone_bit:
        ldy shift               ; (below NAMCO_KEPT_TONES)
        lda namco_bit,y
        sta entry
        tya
        lsr
        lsr
        lsr
        tay
        lda entry
        rts

; ---------------------------------------------------------------- FME7
fme7:
        lda cf_flags,x
        and #CF_KEYED
        beq fme7_mixer
        tone_or_zero
        and #3
        sta fme7_modes-FIRST_FME7,x ; (the zero page's index wraps within it)

; The FME7's mixer from the three channels' modes, then the rest of track
; X's channel.
fme7_mixer:
        ldy fme7_modes
        lda mixer_bits,y
        ldy fme7_modes+1
        ora mixer_bits_b,y
        ldy fme7_modes+2
        ora mixer_bits_c,y
        ldy #FME7_MIXER
        jsr set_fme7
        lda cf_flags2,x
        and #CF2_DRIVER_W
        beq @no_w
        lda cf_driver_w,x
        and #FME7_NOISE_PERIOD_TOP
        ldy #FME7_NOISE_PERIOD
        jsr set_fme7
@no_w:  lda cf_flags2,x
        and #CF2_DRIVER_M
        beq @no_m
        lda #0
        ldy #FME7_ENVELOPE_LOW
        jsr set_fme7
        lda cf_driver_m,x
        ldy #FME7_ENVELOPE_HIGH
        jsr set_fme7
@no_m:  lda cf_flags,x
        and #CF_KEYED
        bne @keyed
        lda #0
        ldy fme7_volume_registers-FIRST_FME7,x
        jmp set_fme7
@keyed: ldy #PITCH_FME7
        jsr period_pitch
        ldy fme7_period_registers-FIRST_FME7,x
        lda pitch_value
        jsr set_fme7
        iny
        lda pitch_value+1
        jsr set_fme7
        lda cf_flags,x
        and #CF_VOLUME
        beq @full
        lda cf_volume,x
        jmp @level
@full:  lda #VOLUME_TOP
@level: cmp #FME7_ENVELOPE_VOLUME
        bcc @direct
        sbc #FME7_ENVELOPE_VOLUME
        and #FME7_SHAPE_MASK
        ldy #FME7_ENVELOPE_SHAPE
        sta temp
        lda cf_flags,x
        and #CF_KEY_ON
        beq @shape
        lda temp
        jsr put_fme7
        jmp @envelope
@shape: lda temp
        jsr set_fme7
@envelope:
        lda #FME7_USE_ENVELOPE
@direct:
        ldy fme7_volume_registers-FIRST_FME7,x
        jmp set_fme7

; ----------------------------------------------------------------- FDS
fds:
        lda cf_flags,x
        and #CF_KEYED
        bne @keyed
        lda #FDS_DIRECT_GAIN
        ldy #SLOT_FDS_VOLUME
        jsr set_slot
        jmp fds_modulation
@keyed: tone_or_zero
        cmp fds_wave
        beq @pitch
        cmp SONG_HEADER+HDR_TABLES+TABLE_ENTRY_SIZE*TBL_FDS_WAVES+TBL_FIELD_COUNT
        bcs @pitch              ; past the waves: no need to look
        sta temp+1
        ldy #TABLE_ENTRY_SIZE * TBL_FDS_WAVES
        jsr table_word
        bcs @pitch
        lda temp+1
        sta fds_wave
        lda #FDS_WAVE_WRITABLE
        sta FDS_WAVE_WRITE
        ldy #0
@wave:  lda (pointer),y         ; two values a turn
        sta FDS_WAVE_RAM,y
        iny
        lda (pointer),y
        sta FDS_WAVE_RAM,y
        iny
        cpy #FDS_WAVE_SIZE
        bne @wave
        lda #FDS_MASTER_FULL
        sta FDS_WAVE_WRITE
@pitch: ldy #PITCH_FDS
        jsr note_pitch
        lda pitch_value
        ldy #SLOT_FDS_PITCH
        jsr set_slot
        iny
        lda pitch_value+1
        jsr set_slot
        lda cf_flags,x
        and #CF_HW_ENV
        beq @gain
        lda cf_flags,x
        and #CF_KEY_ON
        beq @envelope
        lda cf_hw_env,x
        and #FDS_ENVELOPE_UP
        beq @down
        lda #FDS_DIRECT_GAIN
        bne @start
@down:  lda #FDS_DIRECT_GAIN | FDS_GAIN_FULL
@start: ldy #SLOT_FDS_VOLUME
        jsr put_slot
        lda cf_hw_env,x
        jsr put_slot
        jmp fds_modulation
@envelope:
        lda cf_hw_env,x
        jmp @volume
@gain:  lda cf_flags,x
        and #CF_VOLUME
        beq @full
        lda cf_volume,x
        cmp #FDS_GAIN_TOP
        bcc @direct
        lda #FDS_GAIN_TOP
        bne @direct
@full:  lda #FDS_GAIN_FULL
@direct:
        ora #FDS_DIRECT_GAIN
@volume:
        ldy #SLOT_FDS_VOLUME
        jsr set_slot
; "MH": the effect row's writes, its delay after the key on.
fds_modulation:
        lda cf_flags,x
        and #CF_EFFECT
        beq @no_effect
        lda cf_effect,x
        jmp @effect
@no_effect:
        lda #NONE
@effect:
        sta temp+1              ; the effect in force
        cmp fds_effect
        bne @restart
        lda cf_flags,x
        and #CF_KEY_ON
        beq @go
@restart:
        lda fds_running
        beq @stopped
        lda #FDS_DIRECT_GAIN
        sta FDS_MOD_GAIN
        lda #FDS_MOD_HALT
        sta FDS_MOD_FREQ_HIGH
        lda #0
        sta fds_running
@stopped:
        lda temp+1
        sta fds_effect
        lda #0
        sta fds_pending
        lda temp+1
        cmp #NONE
        beq @go
        lda cf_flags,x
        and #CF_KEYED
        sta fds_pending
@go:    lda fds_pending
        beq @done
        lda cf_flags,x
        and #CF_KEYED
        beq @done
        lda temp+1
        ldy #TABLE_ENTRY_SIZE * TBL_FDS_EFFECTS
        jsr table_entry
        bcs @done
        lda temp+1
        asl
        asl
        asl
        asl
        sta temp+2              ; the row's first byte: its delay
        tay
        lda cf_since_hi,x
        bne @due
        lda cf_since_lo,x
        cmp (pointer),y
        bcc @done
@due:   lda #0
        sta fds_pending
        lda #1
        sta fds_running
        lda #1
        sta count               ; the pair's place in the row
@pair:  lda count
        cmp #FDS_EFFECT_ROW - 1
        bcs @done
        adc temp+2
        tay
        lda (pointer),y
        cmp #FDS_EFFECT_END
        beq @done
        cmp #<FDS_MOD_TABLE
        beq @table
        sta write_address
        lda #>FDS_MOD_TABLE
        sta write_address+1
        iny
        lda (pointer),y
        jsr put_apu_page
        jmp @next
@table: iny
        lda (pointer),y
        jsr fds_mod_table
        lda temp+1              ; back to the effect's table
        ldy #TABLE_ENTRY_SIZE * TBL_FDS_EFFECTS
        jsr table_entry
@next:  inc count
        inc count
        jmp @pair
@done:  rts

; The "@MW" table A to $4088, 32 values, when the song has it.
fds_mod_table:
        ldy #TABLE_ENTRY_SIZE * TBL_FDS_MOD
        sta temp
        jsr table_entry
        bcs @done
        lda temp
        asl
        asl
        asl
        asl
        asl
        tay
        clc
        adc #FDS_MOD_ROW
        sta value               ; the row's end
@value: lda (pointer),y         ; two values a turn
        and #FDS_MOD_VALUE_MASK
        sta FDS_MOD_TABLE
        iny
        lda (pointer),y
        and #FDS_MOD_VALUE_MASK
        sta FDS_MOD_TABLE
        iny
        cpy value
        bne @value
@done:  rts

; octave (signed) and note (0-11) of the frame's semitone: the note code's
; semitone (codes 12 to 15 lie below the octave's c) plus the note
; envelope's, from semitone_octave and semitone_note while it lies within
; them (a byte's sum below SEMITONE_ROWS is the sum itself: the true one
; lies within -131 to 234), by far_semitone otherwise. Keeps X. In place,
; as every pitch of a note that moves takes it.
.macro semitone
        ldy cf_note,x
        lda code_semitones,y
        clc
        adc cf_arp,x
        cmp #SEMITONE_ROWS
        bcs :+
        tay
        lda semitone_octave,y
        sta octave
        lda semitone_note,y
        sta note
        bcc :++                 ; (always)
:       jsr far_semitone
:
.endmacro

; semitone's octave and note past its tables: the note code's octave and
; step, the steps of the note envelope taken an octave at a time. Keeps X.
far_semitone:
        lda cf_note,x
        lsr
        lsr
        lsr
        lsr
        sta octave
        lda cf_note,x
        and #NOTE_STEPS - 1
        cmp #NOTES
        bcc :+
        sbc #NOTE_STEPS - NOTES
        dec octave
:       clc                     ; within the octave
        adc cf_arp,x            ; 0-11 plus -127 to 127
        ldy cf_arp,x
        bmi :++
:       cmp #NOTES              ; up: here unsigned, at most 138
        bcc :++
        sbc #NOTES
        inc octave
        bcs :-                  ; (the carry is set)
:       tay                     ; down: here signed, at most 10
        bpl :+
        clc
        adc #NOTES
        dec octave
        jmp :-
:       sta note
        rts

; ------------------------------------------------------------- pitch
; X = track: the value kept in memo_lo/mid/hi into acc and on to `offset`
; when the note code (a new note's first), the note envelope step and, if
; given, the key (`load_key` loads it, `memo_key` kept it) are those it was
; worked out from; to `work_out` otherwise. note_pitch and namco_note share
; it, so that their memos are read alike.
.macro kept_pitch work_out, offset, load_key, memo_key
        lda cf_note,x
        cmp memo_note,x
        bne work_out
        lda cf_arp,x
        cmp memo_arp,x
        bne work_out
  .ifnblank load_key
        load_key
        cmp memo_key,x
        bne work_out
  .endif
        lda memo_lo,x
        sta acc
        lda memo_mid,x
        sta acc+1
        lda memo_hi,x
        sta acc+2
        jmp offset
.endmacro

; X = track: acc kept in memo_lo/mid/hi with what it was worked out from,
; as kept_pitch reads it (the key stored by `load_key` into `memo_key`).
.macro keep_pitch load_key, memo_key
        lda cf_note,x
        sta memo_note,x
        lda cf_arp,x
        sta memo_arp,x
  .ifnblank load_key
        load_key
        sta memo_key,x
  .endif
        lda acc
        sta memo_lo,x
        lda acc+1
        sta memo_mid,x
        lda acc+2
        sta memo_hi,x
.endmacro

; X = track, Y = kind (PITCH_*): pitch_value (three bytes) is the register
; value of the frame's note or "@n" with the pitch offset, within the
; register's range; namco106 takes its notes from namco_row of
; namco_product. Keeps X.
note_pitch:
        sty kind
        lda cf_flags,x
        and #CF_RAW
        beq @note
        lda cf_raw_lo,x
        sta acc
        lda cf_raw_hi,x
        sta acc+1
        lda #0
        sta acc+2
        jsr clamp               ; "@n" is kept by no one
        jmp @offset
@note:  cpy #PITCH_OCTAVE_FIRST
        bcs @octave_table
        jmp period16
@octave_table:
        cpy #PITCH_NAMCO
        bne @memo
        jmp namco_note
@memo:  ; the same note code and note envelope step as when it was last
        ; worked out (the track's kind is always the same): the value kept
        kept_pitch @work_out, @offset
@work_out:
        semitone
        lda kind
        sec
        sbc #PITCH_OCTAVE_FIRST
        tay                     ; the kind among those of an octave table
        lda pitch_unit+PITCH_OCTAVE_FIRST,y
        bmi @frequency
        lda octave
        sec
        sbc pitch_reference,y
        jmp @distance
@frequency:
        lda pitch_reference,y
        sec
        sbc octave
@distance:
        bpl @shifted
        jsr highest             ; above the table's octave: the top
        jmp @keep
@shifted:
        clc
        adc pitch_fraction,y
        sta shift
        lda octave_table_rows,y ; (the carry clear)
        adc note
        tay
        lda pitch_table_lo,y
        sta acc
        lda pitch_table_mid,y
        sta acc+1
        lda pitch_table_hi,y
        sta acc+2
        lda #0
        sta acc+3
        jsr shift_round
        ; the value has at most 21 bits: three bytes, signed, hold it from
        ; here on
@plus:  ldy kind
        lda pitch_plus,y
        beq @base               ; no "+ 1" to take off
        lda acc
        sec
        sbc pitch_plus,y
        sta acc
        lda acc+1
        sbc #0
        sta acc+1
        lda acc+2
        sbc #0
        sta acc+2
@base:  jsr clamp
@keep:  keep_pitch
@offset:
        ; + the offset lengthens a period, lessens a frequency value (within
        ; three bytes, signed: the register's range plus or minus 32768)
        lda cf_offset_lo,x
        ora cf_offset_hi,x
        beq @kept_base
        ldy #0
        lda cf_offset_hi,x
        bpl @positive
        dey
@positive:
        sty temp                ; the offset's sign bytes
        ldy kind
        lda pitch_unit,y
        bmi @lessen
        clc
        lda acc
        adc cf_offset_lo,x
        sta acc
        lda acc+1
        adc cf_offset_hi,x
        sta acc+1
        lda acc+2
        adc temp
        sta acc+2
        jmp @kept
@lessen:
        sec
        lda acc
        sbc cf_offset_lo,x
        sta acc
        lda acc+1
        sbc cf_offset_hi,x
        sta acc+1
        lda acc+2
        sbc temp
        sta acc+2
@kept:  jsr clamp
@kept_base:
        lda acc
        sta pitch_value
        lda acc+1
        sta pitch_value+1
        lda acc+2
        sta pitch_value+2
        rts

; note_pitch for the namco106 ("@n" handed to it), and its note, whose
; frequency value the offset lessens: the row namco_row of namco_product (the note times the wave
; length's multiplier) shifted by the octave's distance below the table's
; own and its fraction bits, kept within the register's range (0 up to a
; top ending in $ffff, as pitch_tables.inc has it); the value kept when
; the note code, note envelope step and row are those it was last worked
; out from. Then the offset, within the range again. Keeps X.
NAMCO_KIND              = PITCH_NAMCO - PITCH_OCTAVE_FIRST
namco_note:
        lda cf_flags,x
        and #CF_RAW
        beq @note
        ldy #PITCH_NAMCO
        jmp note_pitch
@note:  kept_pitch @work_out, @offset, {lda namco_row}, memo_row-FIRST_N106
@work_out:
        semitone
        lda pitch_reference+NAMCO_KIND
        sec
        sbc octave
        bmi @top                ; above the table's octave: past the top
        clc
        adc pitch_fraction+NAMCO_KIND
        sbc #0                  ; (the carry clear) less the bit namco_product drops
        sta shift
        lda namco_row
        clc
        adc note
        tay
        lda namco_product_0,y
        sta acc
        lda namco_product_1,y
        sta acc+1
        lda namco_product_2,y
        sta acc+2
        lda namco_product_3,y
        sta acc+3
        jsr shift_round
        lda acc+3
        bne @top
        lda pitch_highest_hi+PITCH_NAMCO
        cmp acc+2
        bcs @keep
@top:   lda #$ff
        sta acc
        sta acc+1
        lda pitch_highest_hi+PITCH_NAMCO
        sta acc+2
@keep:  keep_pitch {lda namco_row}, memo_row-FIRST_N106
@offset:
        ; - the offset (signed): three bytes hold it, 0-$3FFFF plus or
        ; minus 32768
        sec
        lda acc
        sbc cf_offset_lo,x
        sta pitch_value
        lda acc+1
        sbc cf_offset_hi,x
        sta pitch_value+1
        lda acc+2
        ldy cf_offset_hi,x      ; the offset's sign (the carry kept)
        bmi @negative
        sbc #0
        jmp @high
@negative:
        adc #0                  ; less the sign byte $ff and the borrow
@high:  sta pitch_value+2
        bmi @zero
        lda pitch_highest_hi+PITCH_NAMCO
        cmp pitch_value+2
        bcs @done
        sta pitch_value+2
        lda #$ff
        sta pitch_value
        sta pitch_value+1
@done:  rts
@zero:  lda #0
        sta pitch_value
        sta pitch_value+1
        sta pitch_value+2
        rts

; X = track, Y = a kind before PITCH_OCTAVE_FIRST: note_pitch, called
; straight by the channels of those kinds ("@n" handed to note_pitch).
period_pitch:
        sty kind
        lda cf_flags,x
        and #CF_RAW
        beq period16
        jmp note_pitch

; note_pitch's note for the kinds before PITCH_OCTAVE_FIRST, whose
; registers take 16 bits: the table of CPU / (16 f) at its entry (the note
; code's semitone + the kind's start + the note envelope's semitones) less
; the period's "+ 1", the register's top before the table and its lowest
; after it; then the offset, within the range. Y = kind (as in `kind`);
; keeps X.
period16:
        lda pitch16_start,y
        ldy cf_note,x
        clc
        adc code_semitones,y    ; 0 to 134
        ldy cf_arp,x
        bmi @arp_down
        clc
        adc cf_arp,x
        bcs @past
@entry: cmp #PITCH16_ENTRIES
        bcs @past
        tay
        lda pitch16_hi,y
        sta pitch_value+1
        lda pitch16_lo,y
        ldy kind
        sec
        sbc pitch_plus,y
        sta pitch_value         ; (every entry is at least 1)
        bcs @below_top
        dec pitch_value+1
@below_top:
        lda pitch_highest_mid,y ; (every register's top ends in $ff)
        cmp pitch_value+1
        bcc @top
@offset:
        ; Y = kind: + the offset (the value is never negative before it)
        lda cf_offset_lo,x
        ora cf_offset_hi,x
        beq @done
        clc
        lda pitch_value
        adc cf_offset_lo,x
        sta pitch_value
        lda pitch_value+1
        adc cf_offset_hi,x
        bvs @high               ; past 32767
        bmi @low
        sta pitch_value+1
        cmp pitch_highest_mid,y
        beq @done
        bcs @high
        and #$ff                ; (the flags of the high byte again)
        bne @done
        lda pitch_value
        cmp pitch_lowest,y
        bcs @done
@low:   lda pitch_lowest,y
        sta pitch_value
        lda #0
        sta pitch_value+1
        beq @done
@high:  lda pitch_highest_lo,y
        sta pitch_value
        lda pitch_highest_mid,y
        sta pitch_value+1
@done:  lda #0
        sta pitch_value+2
        rts
@arp_down:
        clc
        adc cf_arp,x
        bcs @entry
        ldy kind                ; before the table
@top:   lda pitch_highest_lo,y
        sta pitch_value
        lda pitch_highest_mid,y
        sta pitch_value+1
        jmp @offset
@past:  ldy kind
        lda pitch_lowest,y
        sta pitch_value
        lda #0
        sta pitch_value+1
        jmp @offset

; acc (signed, three bytes) kept within the range of kind's register.
clamp:
        ldy kind
        lda acc+2
        bmi lowest
        lda pitch_highest_mid,y ; (every register's top ends in $ff)
        cmp acc+1
        lda pitch_highest_hi,y
        sbc acc+2
        bcc highest
        lda acc+1
        ora acc+2
        bne @inside
        lda acc
        cmp pitch_lowest,y
        bcc lowest
@inside:
        rts
lowest: lda pitch_lowest,y
        sta acc
        lda #0
        sta acc+1
        sta acc+2
        rts
highest:
        ldy kind
        lda pitch_highest_lo,y
        sta acc
        lda pitch_highest_mid,y
        sta acc+1
        lda pitch_highest_hi,y
        sta acc+2
        rts


; acc's bytes from acc + Y (1 to 4) on, acc_above's 0 beyond acc+3;
; keeps the carry.
.macro drop_bytes
        lda acc,y
        sta acc
        lda acc+1,y
        sta acc+1
        lda acc+2,y
        sta acc+2
        lda acc+3,y
        sta acc+3
.endmacro

; acc (four bytes) shifted right by `shift` bits (at most 31), rounded half
; up: at most four bits shifted, right for the low four counts, left (to a
; whole byte more) for the others, then whole bytes dropped at once by
; reading each byte from as far up (acc_above is 0). The values have at
; most 29 bits: three bits to the left still lie within acc.
shift_round:
        lda shift
        and #7
        beq @whole              ; whole bytes (or none): the last dropped gives the half
        cmp #5
        bcc @right
        eor #7
        tay
        iny                     ; 8 - the bits
@left:  asl acc
        rol acc+1
        rol acc+2
        rol acc+3
        dey
        bne @left
        lda shift
        clc
        adc #8
        bne @bytes              ; (always)
@whole: lda shift
@bytes: lsr
        lsr
        lsr
        beq @done
        tay                     ; the bytes dropped, 1 to 4
        lda acc-1,y             ; the last one: its top bit is the half
        asl
        drop_bytes              ; (keeps the carry)
        bcs @round
@done:  rts
@right: sta entry               ; the bits, 1 to 4
        lda shift
        lsr
        lsr
        lsr
        beq @four_bytes
        tay
        drop_bytes
        ldy entry
@bit3:  lsr acc+2
        ror acc+1
        ror acc
        dey
        bne @bit3
        bcc @done               ; the last bit out is the half
        bcs @round
@four_bytes:
        ldy entry
@bit4:  lsr acc+3
        ror acc+2
        ror acc+1
        ror acc
        dey
        bne @bit4
        bcc @done
@round: inc acc
        bne @done
        inc acc+1
        bne @done
        inc acc+2
        bne @done
        inc acc+3
        rts

; X = track: vrc7_block and the F-number (pitch_value, two bytes) of the
; frame's note or "@n" (block in bits 9-10), less the pitch offset, the
; F-number kept within 0-511. Keeps X.
vrc7_pitch:
        lda cf_flags,x
        and #CF_RAW
        beq @note
        lda cf_raw_hi,x
        lsr
        and #VRC7_BLOCK_TOP
        sta vrc7_block
        lda cf_raw_lo,x
        sta acc
        lda cf_raw_hi,x
        and #VRC7_FNUMBER_TOP_HIGH
        sta acc+1
        jmp @offset
@note:  semitone
        ldy note
        lda octave
        sec
        sbc vrc7_top_octave,y
        bmi @block0
        cmp #VRC7_BLOCK_TOP + 1
        bcs @top_block
        sta vrc7_block           ; the F-number is the note's own
        lda vrc7_fnumber_lo,y
        sta acc
        lda vrc7_fnumber_hi,y
        sta acc+1
@offset:
        ; F-number - offset, within 0-511
        sec
        lda acc
        sbc cf_offset_lo,x
        sta pitch_value
        lda acc+1
        sbc cf_offset_hi,x
        sta pitch_value+1
        bvs @overflow
        bmi @zero
        cmp #VRC7_FNUMBER_TOP_HIGH + 1
        bcs @top
        rts
@overflow:
        bmi @top                ; a large positive result wrapped
@zero:  lda #0
        sta pitch_value
        sta pitch_value+1
        rts
@top:   lda #$ff
        sta pitch_value
        lda #VRC7_FNUMBER_TOP_HIGH
        sta pitch_value+1
        rts
@top_block:
        lda #VRC7_BLOCK_TOP
        sta vrc7_block
        lda #$ff
        sta acc
        lda #VRC7_FNUMBER_TOP_HIGH
        sta acc+1
        jmp @offset
@block0:
        eor #$ff                ; the octaves below block 0's top
        sec
        adc #VRC7_FRACTION
        ldy #0
        sty vrc7_block
@shift: sta shift
        lda note
        clc
        adc #(PITCH_VRC7 - PITCH_OCTAVE_FIRST) * NOTES
        tay
        lda pitch_table_lo,y
        sta acc
        lda pitch_table_mid,y
        sta acc+1
        lda pitch_table_hi,y
        sta acc+2
        lda #0
        sta acc+3
        jsr shift_round
        jmp @offset

.segment "RODATA"

.include "pitch_tables.inc"

; The CPU register of each slot below CPU_SLOTS less the slot's number, so
; that (base),Y with Y the slot writes the register. (Where the base lies
; in the page below, the CPU's dummy read before the write falls on the
; page below the register's: $4F00, $8F00, $9F00, $AF00, which nothing
; answers or the ROM does.)
slot_base_lo:
        .lobytes $4000-0, $4001-1, $4002-2, $4003-3, $4004-4, $4005-5, $4006-6, $4007-7
        .lobytes $4008-8, $400a-9, $400b-10, $400c-11, $400e-12, $4080-13, $4082-14, $4083-15
        .lobytes $5000-16, $5001-17, $5002-18, $5003-19, $5004-20, $5005-21, $5006-22, $5007-23
        .lobytes $9000-24, $9001-25, $9002-26, $a000-27, $a001-28, $a002-29, $b000-30, $b001-31, $b002-32
        .lobytes $5ffc-33, $5ffd-34, $5ffe-35, $5fff-36
slot_base_hi:
        .hibytes $4000-0, $4001-1, $4002-2, $4003-3, $4004-4, $4005-5, $4006-6, $4007-7
        .hibytes $4008-8, $400a-9, $400b-10, $400c-11, $400e-12, $4080-13, $4082-14, $4083-15
        .hibytes $5000-16, $5001-17, $5002-18, $5003-19, $5004-20, $5005-21, $5006-22, $5007-23
        .hibytes $9000-24, $9001-25, $9002-26, $a000-27, $a001-28, $a002-29, $b000-30, $b001-31, $b002-32
        .hibytes $5ffc-33, $5ffd-34, $5ffe-35, $5fff-36

; Each note code's semitone (signed): octave × 12 + the low four bits, 12
; to 15 lying below the octave's c.
NOTE_CODE_OCTAVES       = 9
code_semitones:
.repeat NOTE_CODE_OCTAVES, octave_of_code
  .repeat NOTE_STEPS, step
    .if step < NOTES
        .byte <(octave_of_code * NOTES + step)
    .else
        .byte <(octave_of_code * NOTES + step - NOTE_STEPS)
    .endif
  .endrepeat
.endrepeat

; The FME7 mixer's "off" bits of a channel 0 in each mode: 0 square (noise
; off), 1 noise (tone off), 2 both, 3 neither.
mixer_bits:       .byte $08, $01, $00, $09
mixer_bits_b:     .byte $08 << 1, $01 << 1, $00 << 1, $09 << 1 ; channel 1's
mixer_bits_c:     .byte $08 << 2, $01 << 2, $00 << 2, $09 << 2 ; channel 2's

; The first entry in pitch_table_* of each kind from PITCH_OCTAVE_FIRST on.
octave_table_rows:
.repeat PITCH_KINDS - PITCH_OCTAVE_FIRST, kind_of_table
        .byte kind_of_table * NOTES
.endrepeat

; The first slot of each MMC5 and VRC6 pulse, by track.
mmc5_pulse_slots:       .byte SLOT_MMC5_PULSE1, SLOT_MMC5_PULSE2
vrc6_pulse_slots:       .byte SLOT_VRC6_PULSE1, SLOT_VRC6_PULSE2

; Each FME7 channel's first period register and its volume register.
fme7_period_registers:  .byte 0, 2, 4
fme7_volume_registers:  .byte FME7_VOLUME, FME7_VOLUME + 1, FME7_VOLUME + 2

; Each VRC7 channel's registers of each kind.
vrc7_fnumber_registers:
.repeat 6, vrc7_channel
        .byte VRC7_FNUMBER_LOW + vrc7_channel
.endrepeat
vrc7_key_registers:
.repeat 6, vrc7_channel
        .byte VRC7_KEY_BLOCK + vrc7_channel
.endrepeat
vrc7_volume_registers:
.repeat 6, vrc7_channel
        .byte VRC7_INSTRUMENT_VOLUME + vrc7_channel
.endrepeat

; Each namco106 channel's first byte: the top channel's at $78, the next
; eight below.
namco_channel_bytes:
.repeat NAMCO_CHANNELS, namco_channel
        .byte NAMCO_TOP_CHANNEL - 8 * namco_channel
.endrepeat

; The bit of each tone (tone & 7) in its byte of namco_in_place (tone / 8).
namco_bit:
.repeat NAMCO_KEPT_TONES / 8
        .byte $01, $02, $04, $08, $10, $20, $40, $80
.endrepeat

; Per track: the chip bit its channel needs (0: the 2A03's) and its routine.
track_chip:
        .byte 0, 0, 0, 0, 0, 0
        .byte CHIP_VRC7, CHIP_VRC7, CHIP_VRC7, CHIP_VRC7, CHIP_VRC7, CHIP_VRC7
        .byte CHIP_VRC6, CHIP_VRC6, CHIP_VRC6
        .byte CHIP_N106, CHIP_N106, CHIP_N106, CHIP_N106
        .byte CHIP_N106, CHIP_N106, CHIP_N106, CHIP_N106
        .byte CHIP_FME7, CHIP_FME7, CHIP_FME7
        .byte CHIP_MMC5, CHIP_MMC5
; Per track: its channel's routine (ROUTINE_*).
track_channel_routine:
        .byte ROUTINE_PULSE_2A03, ROUTINE_PULSE_2A03, ROUTINE_TRIANGLE, ROUTINE_NOISE
        .byte ROUTINE_SAMPLE, ROUTINE_NONE
        .byte ROUTINE_VRC7, ROUTINE_VRC7, ROUTINE_VRC7, ROUTINE_VRC7, ROUTINE_VRC7, ROUTINE_VRC7
        .byte ROUTINE_VRC6_PULSE, ROUTINE_VRC6_PULSE, ROUTINE_VRC6_SAW
        .byte ROUTINE_NAMCO, ROUTINE_NAMCO, ROUTINE_NAMCO, ROUTINE_NAMCO
        .byte ROUTINE_NAMCO, ROUTINE_NAMCO, ROUTINE_NAMCO, ROUTINE_NAMCO
        .byte ROUTINE_FME7, ROUTINE_FME7, ROUTINE_FME7
        .byte ROUTINE_PULSE_MMC5, ROUTINE_PULSE_MMC5

; The routines by number (the FDS's is chosen by name).
ROUTINE_NONE            = 0
.assert ROUTINE_NONE = 0, error, "chip_start_up takes a chip's absence for ROUTINE_NONE"
ROUTINE_PULSE_2A03      = 1
ROUTINE_TRIANGLE        = 2
ROUTINE_NOISE           = 3
ROUTINE_SAMPLE          = 4
ROUTINE_VRC7            = 5
ROUTINE_VRC6_PULSE      = 6
ROUTINE_VRC6_SAW        = 7
ROUTINE_NAMCO           = 8
ROUTINE_FME7            = 9
ROUTINE_PULSE_MMC5      = 10
routine_lo:
        .lobytes no_channel, pulse_2a03, triangle, noise, sample, vrc7
        .lobytes vrc6_pulse, vrc6_saw, namco, fme7, pulse_mmc5
routine_hi:
        .hibytes no_channel, pulse_2a03, triangle, noise, sample, vrc7
        .hibytes vrc6_pulse, vrc6_saw, namco, fme7, pulse_mmc5
