; The track player: INIT and PLAY of the sound driver. Each frame it runs
; every track of the song through its byte-code (the events due, then the
; sequences and effects) and leaves the track's channel frame
; (interface.inc) for chip_update. All per-track state lives in arrays of
; TRACKS bytes indexed by X, the track index, which every routine keeps.
.include "interface.inc"

; ------------------------------------------------------------ the byte-code
OP_NOTE_LAST        = $8f       ; $00-$8f: a note, then its length
OP_REPEAT_END       = $a0       ; count, start address
OP_REPEAT_ESCAPE    = $a1       ; exit address
OP_FIRST_HIGH       = $ec       ; $ec-$ff: the table of events below
OP_OFF              = $ff       ; the operand of the "...OF" forms
SEQ_END             = $ff       ; a sequence's end: back to its loop point

FDS_TRACK           = 15        ; track P: its volume byte has ranges of its own
FDS_ENVELOPE        = $c0       ; track P's envelope numbers start here
DIRECT              = $80       ; a direct volume or tone, not a sequence number
VOLUME_MASK         = $1f
TONE_MASK           = $7f
NUMBER_NONE         = $ff       ; a sequence number that selects nothing
TRACKS_END          = $ff       ; first_track, next_track: no more tracks

; first_frame: who plays the tracks' first frame. Bit 7 set: INIT is
; playing it, and a register write spoils it.
FIRST_BY_PLAY       = $00
FIRST_BY_INIT       = $01
FIRST_RUNNING       = $80
FIRST_SPOILED       = $c0
NOT_REPEATING       = $ff       ; outside a driver repeat (the passes left are below)
EVENTS_MAX          = 4096      ; more events in one frame stop the track
LFO_ROWS            = 255       ; the LFO rows the header may count
SEQUENCE_NUMBERS    = 128       ; the entries a sequence table may count

; The sequence kinds, in the order of their tables in the header.
KIND_DUTY           = 0
KIND_VOLUME         = 1
KIND_PITCH          = 2
KIND_NOTE           = 3
KINDS               = 4

FROZEN              = $01       ; trk_frozen: nothing moves (0: the values may)

; trk_state bits
ST_STOPPED          = $01       ; the track met data it cannot play
ST_VOLUME           = $04       ; a volume byte has been met
ST_TONE             = $08       ; a tone byte has been met
ST_LFO_DIRTY        = $10       ; the LFO's phase is to be worked out anew
ST_SEGMENT          = $e0       ; the LFO's segment (LFO_* below) in bits 5-7
SEGMENT_SHIFT       = 5

; The LFO's segments: the triangle climbs 0 to +depth, falls to -depth and
; climbs back; lfo_a is the distance from 0 in frames (0 to the quarter),
; and in the delay the frames left.
LFO_UP_PLUS         = 0 << SEGMENT_SHIFT
LFO_DOWN_PLUS       = 1 << SEGMENT_SHIFT
LFO_UP_MINUS        = 2 << SEGMENT_SHIFT
LFO_DOWN_MINUS      = 3 << SEGMENT_SHIFT
LFO_DELAY           = 4 << SEGMENT_SHIFT

TABLES_NONE         = $ff       ; tables_bank: no sequence table is read at $A000
TABLES_MIXED        = $fe       ; they lie in several banks (no bank is $fe)
BANK_WINDOW_A000    = $5ffa     ; the two 4 KB windows of $A000-$BFFF
FIXED_BANK_FIRST    = 2         ; banks 2 and 3 lie at $C000 and $E000; every
FIXED_BANK_LAST     = 3         ; other one is mapped at $A000

.segment "HEADER"
        .res SONG_HEADER_SIZE       ; filled by the image builder

.segment "ZEROPAGE"
write_address:  .res 2
data_ptr:       .res 2              ; the byte-code of the track being run
seq_ptr:        .res 2              ; a sequence, or an entry of a table
table_ptr:      .res 2
seq_tables:     .res 4 * KINDS      ; per kind: its start table, its loop table
events:         .res 2              ; counts up to 0 at the event past EVENTS_MAX
cursor:         .res 1              ; a cursor's index: kind * TRACKS + track
kind8:          .res 1              ; kind * 8: a sequence's kind at its end
value:          .res 1
number:         .res 1
offset:         .res 2              ; the pitch offset being summed
product:        .res 2              ; the LFO's arithmetic
divisor:        .res 1
offset_scratch: .res 2
quotient:       .res 1
moving:         .res 1              ; non-zero: this frame's values may change next frame
flags:          .res 1              ; the frame's cf_flags being gathered
first_track:    .res 1              ; the song's first track, or TRACKS_END

.segment "BSS"
; The channel frame (interface.inc).
        CHANNEL_FRAME_STORAGE
; Each track's place in its byte-code and its settings.
trk_pc_lo:      .res TRACKS
trk_pc_hi:      .res TRACKS
trk_bank:       .res TRACKS
trk_wait:       .res TRACKS         ; frames before the next event
trk_state:      .res TRACKS         ; ST_* bits
trk_frozen:     .res TRACKS         ; FROZEN: the last frame's values hold until an
                                    ; event: no sequence reads on and no LFO runs
trk_repeat:     .res TRACKS         ; a driver repeat's passes left, or NOT_REPEATING
trk_volume:     .res TRACKS         ; the volume byte in force (ST_VOLUME)
; The sequence number in force of each kind, at kind * TRACKS + track.
trk_number:
trk_tone:       .res TRACKS         ; the tone byte in force (ST_TONE)
trk_envelope:   .res TRACKS         ; the volume envelope it selects, or NUMBER_NONE
trk_pitch_env:  .res TRACKS         ; NUMBER_NONE: off
trk_note_env:   .res TRACKS
.assert trk_tone = trk_number + KIND_DUTY * TRACKS && trk_envelope = trk_number + KIND_VOLUME * TRACKS && trk_pitch_env = trk_number + KIND_PITCH * TRACKS && trk_note_env = trk_number + KIND_NOTE * TRACKS, error, "trk_number's kinds"
trk_pending:    .res TRACKS         ; bit 1 << kind: that sequence restarts before
                                    ; the frame's values (its event met since)
trk_armed:      .res TRACKS         ; bit 1 << kind: a key on restarts that sequence
                                    ; (its number in force is below $80)
trk_lfo:        .res TRACKS
trk_detune:     .res TRACKS         ; signed
.segment "WRAM"
; The larger part of the state lies in the work RAM at $6000, which
; players provide, so that the chip writers have room in $0200-$07FF.
; A cursor per track and sequence kind, at kind * TRACKS + track: where the
; sequence reads next (high byte 0: it holds the value in cur_lo for good)
; and its number (NUMBER_NONE: no sequence runs).
cur_lo:         .res TRACKS * KINDS
cur_hi:         .res TRACKS * KINDS
cur_number:     .res TRACKS * KINDS
trk_detune_hi:  .res TRACKS         ; the detune's high byte: $ff below 0
next_track:     .res TRACKS         ; per track of the song: the next one, or TRACKS_END
; The LFO: its quarter period, depth / quarter and depth mod quarter, the
; distance from 0 (lfo_a) and depth * lfo_a as quotient and remainder by
; the quarter (lfo_v, lfo_r): the offset is +-lfo_v.
lfo_quarter:    .res TRACKS
lfo_dq:         .res TRACKS
lfo_dr:         .res TRACKS
lfo_a:          .res TRACKS
lfo_v:          .res TRACKS
lfo_r:          .res TRACKS
; Each LFO row of the song as INIT reads it: its delay, its quarter (the
; speed, at least 1), its depth, and depth / quarter with its remainder.
row_delay:      .res LFO_ROWS
row_quarter:    .res LFO_ROWS
row_depth:      .res LFO_ROWS
row_dq:         .res LFO_ROWS
row_dr:         .res LFO_ROWS
; Each sequence's start, per kind, as INIT reads it (high byte 0: none),
; and the number its cursor takes (NUMBER_NONE for a number past the table
; or an entry whose address or loop address is 0: no sequence runs).
seq_start_lo:   .res SEQUENCE_NUMBERS * KINDS
seq_start_hi:   .res SEQUENCE_NUMBERS * KINDS
seq_number:     .res SEQUENCE_NUMBERS * KINDS
.segment "BSS"
started:        .res 1              ; non-zero once the first PLAY has begun
first_frame:    .res 1              ; who plays the first frame's tracks (FIRST_*)
tables_windowed: .res 1             ; $80: a sequence kind's table is read at $A000
tables_bank:    .res 1              ; the bank of those tables (TABLES_* below)
tables_away:    .res 1              ; bit 7: the window may not hold those tables
window_bank:    .res 1              ; the 8 KB bank in the $A000 window

.import __BSS_RUN__, __BSS_SIZE__, __WRAM_RUN__, __WRAM_SIZE__

; Clears `size` bytes from `start` on (seq_ptr the pointer, X and Y lost).
.macro clear start, size
        .local page, last_page, cleared
        lda #<start
        sta seq_ptr
        lda #>start
        sta seq_ptr+1
        lda #0
        tay
        ldx #>size
        beq last_page
page:   sta (seq_ptr),y
        iny
        bne page
        inc seq_ptr+1
        dex
        bne page
last_page:
        cpy #<size
        beq cleared
        sta (seq_ptr),y
        iny
        bne last_page
cleared:
.endmacro

; Reads the next byte of the track's byte-code into A; Y is lost.
.macro next_byte
        ldy #0
        lda (data_ptr),y
        inc data_ptr
        bne :+
        inc data_ptr+1
:
.endmacro

; Restarts track X's sequence of kind `kind`, number Y (below $80): its
; cursor at the sequence's first value, from what INIT read. Keeps X and Y.
.macro restart_cursor kind
        lda seq_number + kind * SEQUENCE_NUMBERS,y
        sta cur_number + kind * TRACKS,x
        lda seq_start_lo + kind * SEQUENCE_NUMBERS,y
        sta cur_lo + kind * TRACKS,x
        lda seq_start_hi + kind * SEQUENCE_NUMBERS,y
        sta cur_hi + kind * TRACKS,x
.endmacro

; Track X's sequence of kind `kind` restarts if its bit is the next of
; trk_pending, which moves on. A number from $80 on runs none.
.macro pending_restart kind
        .local next
        lsr trk_pending,x
        bcc next
        ldy trk_number + kind * TRACKS,x
        bpl :+
        lda #NUMBER_NONE
        sta cur_number + kind * TRACKS,x
        bcs next
:       restart_cursor kind
next:
.endmacro

; A = the number now in force for kind `kind` on track X: a key on
; restarts the sequence while it is below $80. Y is lost.
.macro arm kind
        .local armed
        tay
        lda trk_armed,x
        ora #1 << kind
        cpy #$80
        bcc armed
        and #<~(1 << kind)
armed:  sta trk_armed,x
.endmacro

.segment "CODE"

; ------------------------------------------------------------------- INIT
; Puts every track at the start of its byte-code, and plays the first
; frame's tracks: the first PLAY, which keys on every track at once, then
; makes only the chips' writes (INIT's cycles are not counted against a
; frame). A track that writes a register itself in that frame ("y") spoils
; this, for INIT writes no register: the tracks are put back at their
; starts, and the first PLAY plays them.
velmoc_init:
        jsr reset_tracks
        lda #FIRST_RUNNING
        sta first_frame
        ldx first_track
        bmi @played
@track: jsr track_frame
        lda next_track,x
        tax
        bpl @track
@played:
        lda first_frame
        cmp #FIRST_RUNNING
        beq :+
        lda #0                      ; FIRST_SPOILED: the first PLAY plays it,
        jsr map_bank                ; from the window as it was at the start
        jmp reset_tracks
:       lda #FIRST_BY_INIT
        sta first_frame
        rts

; Clears the driver's RAM (the chip writers' too) and its work RAM, and
; puts every track at the start of its byte-code (first_frame FIRST_BY_PLAY).
reset_tracks:
        clear __BSS_RUN__, __BSS_SIZE__
        clear __WRAM_RUN__, __WRAM_SIZE__
        lda #0                      ; the $A000 window holds bank 0 at the start
        sta window_bank
        lda #TABLES_NONE
        sta tables_bank
        ldy #KINDS * 2 * TABLE_ENTRY_SIZE - TABLE_ENTRY_SIZE
@table: tya                         ; a start table (a loop table is read with it)
        and #TABLE_ENTRY_SIZE
        bne @address
        lda SONG_HEADER + HDR_TABLES + TBL_FIELD_BANK,y
        cmp #FIXED_BANK_FIRST
        bcc @windowed
        cmp #FIXED_BANK_LAST + 1
        bcc @address
@windowed:
        ldx #$80
        stx tables_windowed
        ldx tables_bank             ; the first such bank, or several
        cpx #TABLES_NONE
        beq :+
        cmp tables_bank
        beq @address
        lda #TABLES_MIXED
:       sta tables_bank
@address:
        tya                         ; the table's address for the restarts
        lsr a
        tax
        lda SONG_HEADER + HDR_TABLES + TBL_FIELD_LO,y
        sta seq_tables,x
        lda SONG_HEADER + HDR_TABLES + TBL_FIELD_HI,y
        sta seq_tables+1,x
        tya
        sec
        sbc #TABLE_ENTRY_SIZE
        tay
        bcs @table
        lda window_bank
        jsr note_window
        jsr read_sequence_starts
        .repeat KINDS, kind         ; the cursors' numbers
        ldy #SEQUENCE_NUMBERS - 1
:       tya
        ldx seq_start_hi + kind * SEQUENCE_NUMBERS,y
        bne :+
        lda #NUMBER_NONE
:       sta seq_number + kind * SEQUENCE_NUMBERS,y
        dey
        bpl :--
        .endrepeat
        ; the LFO rows, each one's quarter divided into its depth once
        lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_BANK
        jsr map_bank
        lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_LO
        sta table_ptr
        lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_HI
        sta table_ptr+1
        ldx #0
@row:   cpx SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_COUNT
        bcs @rows_read
        ldy #0
        lda (table_ptr),y
        sta row_delay,x
        iny
        lda (table_ptr),y           ; the speed: the quarter, at least 1
        bne :+
        lda #1
:       sta row_quarter,x
        sta divisor
        iny
        lda (table_ptr),y
        sta row_depth,x
        sta product
        lda #0
        sta product+1
        jsr divide
        lda quotient
        sta row_dq,x
        lda product
        sta row_dr,x
        lda table_ptr               ; the next row, four bytes on
        clc
        adc #4
        sta table_ptr
        bcc :+
        inc table_ptr+1
:       inx
        bne @row
@rows_read:
        ldx #TRACKS - 1             ; the tracks the song has, each to the next
        lda #TRACKS_END
@listed:
        ldy SONG_HEADER + HDR_TRACK_BANK,x
        bmi :+                      ; $ff: no such track
        sta next_track,x
        txa
:       dex
        bpl @listed
        sta first_track
        ldx #TRACKS - 1
@track: lda SONG_HEADER + HDR_TRACK_LO,x
        sta trk_pc_lo,x
        lda SONG_HEADER + HDR_TRACK_HI,x
        sta trk_pc_hi,x
        lda SONG_HEADER + HDR_TRACK_BANK,x
        sta trk_bank,x
        lda #$08                    ; the sweep unit off
        sta cf_sweep,x
        lda #NUMBER_NONE
        sta trk_envelope,x
        sta trk_repeat,x            ; NOT_REPEATING
        sta trk_pitch_env,x
        sta trk_note_env,x
        sta trk_lfo,x
        .repeat KINDS, kind
        sta cur_number + kind * TRACKS,x
        .endrepeat
        dex
        bpl @track
        jsr chip_init
        rts

; ------------------------------------------------------------------- PLAY
velmoc_play:
        lda started
        bne @tracks
        inc started
        jsr chip_start_up
        lda first_frame
        beq @tracks                 ; FIRST_BY_PLAY
        ldx first_track             ; FIRST_BY_INIT: the chips' writes alone
        bmi @done
@chips: jsr chip_update             ; (which keeps X)
        lda next_track,x
        tax
        bpl @chips
        rts
@tracks:
        ldx first_track             ; the song's tracks, as INIT chained them
        bmi @done
@track: jsr track_frame
        jsr chip_update
        lda next_track,x
        tax
        bpl @track
@done:  rts

; A = 8 KB bank: maps it where the driver reads it. Banks 2 and 3 are
; fixed at $C000/$E000; every other bank goes to the $A000 window, written
; only when it holds another bank. Keeps X and Y.
map_bank:
        cmp window_bank
        beq @done
        cmp #FIXED_BANK_FIRST
        bcc @window
        cmp #FIXED_BANK_LAST + 1
        bcs @window
@done:  rts
@window:
        sta window_bank
        pha
        asl a                       ; 8 KB bank b is 4 KB banks 2b and 2b + 1
        sta BANK_WINDOW_A000
        ora #1
        sta BANK_WINDOW_A000 + 1
        pla
; A = the bank the window now holds: whether the sequences' reads must map
; their tables' bank (tables_away), so that they need not ask while the
; window holds it. Keeps A, X and Y.
note_window:
        pha
        eor tables_bank
        beq :+                      ; the tables' bank
        lda tables_windowed
:       sta tables_away
        pla
@done:  rts

; ------------------------------------------------------- one track's frame
track_frame:
        lda cf_flags,x
        and #<~(CF_KEY_ON | CF_SAMPLE_STOP)
        sta cf_flags,x
        ; a frame more since the key on after a frame with the key held
        ; (held at $FFFF); a key on sets 0
        lsr a                       ; CF_KEYED
        bcc frame_idle
        inc cf_since_lo,x
        bne :+
        inc cf_since_hi,x
        bne :+
        dec cf_since_lo,x
        dec cf_since_hi,x
:       lda trk_wait,x
        beq frame_due
        dec trk_wait,x              ; no event: the key and the values as they were
frame_held:
        lda trk_frozen,x
        bne frame_done
        jmp frame_values
frame_idle:
        lda trk_wait,x
        beq frame_due
        dec trk_wait,x              ; no event and no key
frame_done:
        rts
frame_due:
        lda trk_state,x
        and #ST_STOPPED
        bne frame_ends
        jmp run_events              ; which ends at events_run
events_run:
        cpx #FDS_TRACK              ; an event may have changed the volume byte
        bne :+
        jsr hardware_envelope
:       lda trk_wait,x
        beq frame_ends
        dec trk_wait,x
frame_ends:                         ; a key on counts only while the key is held at the frame's end
        lda cf_flags,x
        lsr a                       ; CF_KEYED
        bcs frame_held
        lda cf_flags,x
        and #<~CF_KEY_ON
        sta cf_flags,x
        rts

; Track P's volume bytes below $80 are its hardware envelope ("EH").
hardware_envelope:
        lda cf_flags,x
        and #<~CF_HW_ENV
        sta cf_flags,x
        lda trk_state,x
        and #ST_VOLUME
        beq @done
        lda trk_volume,x
        bmi @done
        sta cf_hw_env,x
        lda cf_flags,x
        ora #CF_HW_ENV
        sta cf_flags,x
@done:  rts

; The events due: until one lets time pass, the track stops, or the frame
; has run EVENTS_MAX events (a loop that takes no time). The handlers of
; the events $a0 and up are jumped to, not called: each ends with a jump
; to next_event, or to store_pc when it let time pass, so that no event
; pays for a call and a return of its own; and it is jumped to from
; track_frame, to which store_pc goes back (events_run).
run_events:
        lda #0                      ; any event may change the frame's values
        sta trk_frozen,x
        lda trk_bank,x
        cmp window_bank             ; mapped already (or fixed) most often
        beq :+
        jsr map_bank
:       lda trk_pc_lo,x
        sta data_ptr
        lda trk_pc_hi,x
        sta data_ptr+1
        lda #<($ffff - EVENTS_MAX)
        sta events
        lda #>($ffff - EVENTS_MAX)
        sta events+1
next_event:
        inc events
        bne :+
        inc events+1
        beq stop_events                   ; a loop that takes no time
:       next_byte
        cmp #OP_NOTE_LAST + 1
        bcs high_event
        sta cf_note,x               ; a note: key on, then its length
        lda cf_flags,x
        and #<~CF_RAW
        ora #CF_KEYED | CF_KEY_ON
        sta cf_flags,x
        jsr key_on_flagged
        next_byte
        sta trk_wait,x
        beq next_event
store_pc:
        lda data_ptr
        sta trk_pc_lo,x
        lda data_ptr+1
        sta trk_pc_hi,x
        jmp events_run
high_event: cmp #OP_FIRST_HIGH
        bcc low_event
        tay                         ; the handler, through its address - 1 and RTS
        lda event_high - OP_FIRST_HIGH,y
        pha
        lda event_low - OP_FIRST_HIGH,y
        pha
        rts
low_event:   cmp #OP_REPEAT_END
        bne :+
        jmp ev_repeat_end
:       cmp #OP_REPEAT_ESCAPE
        bne stop_events                   ; no event: the track stops
        jmp ev_repeat_escape
stop_events:
        jsr stop_track
        jmp store_pc

stop_track:
        lda trk_state,x
        ora #ST_STOPPED
        sta trk_state,x
        lda cf_flags,x
        and #<~CF_KEYED
        sta cf_flags,x
        rts

ev_repeat_end:
        next_byte
        sta value                   ; the count
        next_byte
        sta seq_ptr
        next_byte
        sta seq_ptr+1
        lda trk_repeat,x
        cmp #NOT_REPEATING
        bne @passes
        lda value
        beq @done                   ; a count of 0 passes on at once
        sec
        sbc #1
        sta trk_repeat,x
@passes:
        lda trk_repeat,x
        beq @last
        dec trk_repeat,x
        jmp jump_in_bank
@last:  lda #NOT_REPEATING
        sta trk_repeat,x
@done:  jmp next_event

ev_repeat_escape:
        next_byte
        sta seq_ptr
        next_byte
        sta seq_ptr+1
        lda trk_repeat,x            ; the last pass (not NOT_REPEATING, not more)
        bne @done
        lda #NOT_REPEATING
        sta trk_repeat,x
        jmp jump_in_bank
@done:  jmp next_event

; The byte-code goes on at seq_ptr.
jump_in_bank:
        lda seq_ptr
        sta data_ptr
        lda seq_ptr+1
        sta data_ptr+1
        jmp next_event

ev_bank_jump:
        next_byte
        lsr a                       ; the bank is written doubled
        sta trk_bank,x
        next_byte
        sta seq_ptr
        next_byte
        sta data_ptr+1
        lda seq_ptr
        sta data_ptr
        lda trk_bank,x              ; mapped once all three bytes are read
        jsr map_bank
        jmp next_event

ev_end:
        lda SONG_HEADER + HDR_LOOP_BANK,x
        sta trk_bank,x
        jsr map_bank
        lda SONG_HEADER + HDR_LOOP_LO,x
        sta data_ptr
        lda SONG_HEADER + HDR_LOOP_HI,x
        sta data_ptr+1
        jmp next_event

; The events that let time pass: their length, and the next event when it is 0.
ev_wait:
        next_byte
        sta trk_wait,x
        beq :+
        jmp store_pc
:       jmp next_event

ev_rest:
        lda cf_flags,x
        and #<~CF_KEYED
        ldy SONG_HEADER + HDR_DPCM_RESTSTOP
        beq :+
        ora #CF_SAMPLE_STOP
:       sta cf_flags,x
        jmp ev_wait

ev_frequency:
        next_byte
        sta cf_raw_lo,x
        next_byte
        and #$07
        sta cf_raw_hi,x
        lda #0
        sta cf_note,x
        lda cf_flags,x
        ora #CF_RAW
        sta cf_flags,x
        jsr key_on
        jmp ev_wait

ev_volume:
        next_byte
        sta trk_volume,x
        lda trk_state,x
        ora #ST_VOLUME
        sta trk_state,x
        ; a direct volume, or track P's hardware envelope, ends the envelope
        jsr envelope_number
        sta trk_envelope,x
        arm KIND_VOLUME
        lda #1 << KIND_VOLUME
        bne pending

ev_tone:
        next_byte
        sta trk_tone,x
        lda trk_state,x
        ora #ST_TONE
        sta trk_state,x
        lda trk_tone,x
        arm KIND_DUTY               ; a direct tone: no key on restarts it
        lda trk_tone,x
        bmi @done                   ; a direct tone
        lda #1 << KIND_DUTY
        bne pending
@done:  jmp next_event

ev_pitch_envelope:
        next_byte
        sta trk_pitch_env,x
        arm KIND_PITCH
        lda #1 << KIND_PITCH
        bne pending

ev_note_envelope:
        next_byte
        sta trk_note_env,x
        arm KIND_NOTE
        lda #1 << KIND_NOTE

; The sequence of kind A's bit restarts before the frame's values, or at
; a key on before them: nothing reads it in between, and the restart
; reads the number then in force, the one this event set or a later one.
pending:
        ora trk_pending,x
        sta trk_pending,x
        jmp next_event

; The restarts that events asked for and no key on made (a direct tone by
; now restarts none: its cursor is not read).
pending_restarts:
        .repeat KINDS, kind
        pending_restart kind
        .endrepeat
        rts

ev_lfo:
        next_byte
        sta trk_lfo,x
        lda trk_state,x
        ora #ST_LFO_DIRTY
        sta trk_state,x
        jmp next_event

ev_detune:
        next_byte
        cmp #DIRECT
        bcs @up
        eor #$ff                    ; bit 7 clear: minus the value
        clc
        adc #1
        sta trk_detune,x
        beq @plus                   ; minus 0
        lda #$ff
        sta trk_detune_hi,x
        jmp next_event
@up:    and #$7f
        sta trk_detune,x
@plus:  lda #0
        sta trk_detune_hi,x
        jmp next_event

ev_sweep:
        next_byte
        sta cf_sweep,x
        jmp next_event

ev_mode:
        next_byte
        sta cf_mode,x
        jmp next_event

ev_poke:
        next_byte
        sta write_address
        next_byte
        sta write_address+1
        next_byte
        bit first_frame
        bmi @init                   ; INIT plays the first frame: it writes nothing
        jsr write_register
        jmp next_event
@init:  lda #FIRST_SPOILED
        sta first_frame
        jmp next_event

ev_hard_effect:
        next_byte
        sta cf_effect,x
        cmp #OP_OFF
        lda cf_flags,x
        ora #CF_EFFECT
        bcc :+
        and #<~CF_EFFECT
:       sta cf_flags,x
        jmp next_event

ev_driver_m:
        next_byte
        sta cf_driver_m,x
        lda #CF2_DRIVER_M
        bne set_flag2

ev_driver_w:
        next_byte
        sta cf_driver_w,x
        lda #CF2_DRIVER_W
set_flag2:
        ora cf_flags2,x
        sta cf_flags2,x
        jmp next_event

; "FF", "FS" and the pan byte: nothing for the chips the driver writes.
ev_skip:
        next_byte
        jmp next_event

; Handlers of the events $ec-$ff, as addresses - 1 for RTS.
.define EVENTS_HIGH ev_skip-1, ev_skip-1, ev_bank_jump-1, ev_driver_m-1, ev_skip-1, ev_driver_w-1, ev_mode-1, ev_hard_effect-1, ev_wait-1, ev_poke-1, ev_frequency-1, ev_note_envelope-1, ev_pitch_envelope-1, ev_sweep-1, ev_detune-1, ev_lfo-1, ev_rest-1, ev_volume-1, ev_tone-1, ev_end-1
event_low:      .lobytes EVENTS_HIGH
event_high:     .hibytes EVENTS_HIGH

; A note starts: the sequences from their beginning, the LFO from its own.
; A sequence that is off or not selected is not restarted: its cursor is
; off already, or an event's restart of it waits in trk_pending. The
; sequences restarted here are restarted for their events too.
key_on:
        lda cf_flags,x
        ora #CF_KEYED | CF_KEY_ON
        sta cf_flags,x
key_on_flagged:                     ; the same, CF_KEYED and CF_KEY_ON set already
        lda #0
        sta cf_since_lo,x
        sta cf_since_hi,x
        lda trk_state,x
        ora #ST_LFO_DIRTY
        sta trk_state,x
        lda trk_armed,x
        beq @done
        sta value
        eor #$ff
        and trk_pending,x
        sta trk_pending,x
        .repeat KINDS, kind
        lsr value
        bcc :+
        ldy trk_number + kind * TRACKS,x
        restart_cursor kind
:
        .endrepeat
@done:  rts

; A = the volume envelope in force, or NUMBER_NONE. Track P's envelopes
; are its volume bytes from $c0 on; below $80 it holds the hardware envelope.
envelope_number:
        lda trk_state,x
        and #ST_VOLUME
        beq @none
        cpx #FDS_TRACK
        beq @fds
        lda trk_volume,x
        bmi @none
        rts
@fds:   lda trk_volume,x
        cmp #FDS_ENVELOPE
        bcc @none
        sbc #FDS_ENVELOPE
        rts
@none:  lda #NUMBER_NONE
        rts


; The start of every sequence of kind `kind` into seq_start_lo/hi, whose
; high byte 0 marks an entry whose address or loop address is 0.
.macro read_starts kind
        .local next, undefined, done
        lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * 2 * kind + TBL_FIELD_BANK
        jsr map_bank
        ldx #0
next:   cpx SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * 2 * kind + TBL_FIELD_COUNT
        bcs done
        txa
        asl a
        tay
        iny
        lda (seq_tables + 4 * kind + 2),y ; the loop address's high byte
        beq undefined
        lda (seq_tables + 4 * kind),y     ; the start's
undefined:
        sta seq_start_hi + kind * SEQUENCE_NUMBERS,x
        dey
        lda (seq_tables + 4 * kind),y
        sta seq_start_lo + kind * SEQUENCE_NUMBERS,x
        inx
        bne next
done:
.endmacro

; INIT's reading of the four sequence tables.
read_sequence_starts:
        read_starts KIND_DUTY
        read_starts KIND_VOLUME
        read_starts KIND_PITCH
        read_starts KIND_NOTE
        rts


; advance kind: the next value of track X's running sequence of kind
; `kind` in A, inline where the frame's values are worked out (it runs for
; every sequence of every track on every frame). Its end sends it to its
; loop point (advance_end); an empty loop holds the value before the end,
; and a loop of one value holds that value, so that neither is read again.
.macro advance kind
        .local held, ends, done
        lda cur_hi + kind * TRACKS,x
        beq held
        sta seq_ptr+1
        lda cur_lo + kind * TRACKS,x
        sta seq_ptr
        bit tables_away
        bpl :+
        lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * 2 * kind + TBL_FIELD_BANK
        jsr map_bank
:       ldy #0
        lda (seq_ptr),y
        cmp #SEQ_END
        beq ends
        inc cur_lo + kind * TRACKS,x
        bne :+
        inc cur_hi + kind * TRACKS,x
:       inc moving                  ; it reads on next frame
        bne done                    ; (moving counts at most 5 a frame)
held:   lda cur_lo + kind * TRACKS,x
        jmp done
ends:   lda #kind * 8
        sta kind8
        txa
        clc
        adc #kind * TRACKS
        sta cursor
        jsr advance_end
done:
.endmacro

; The end of the sequence at `cursor` (kind8 its kind), seq_ptr on it, Y 0.
advance_end:
        lda seq_ptr                 ; the value before the end
        bne :+
        dec seq_ptr+1
:       dec seq_ptr
        lda (seq_ptr),y
        sta value
        lda kind8                   ; the loop address from the loop table
        lsr a
        tay
        lda seq_tables + 2,y
        sta table_ptr
        lda seq_tables + 3,y
        sta table_ptr+1
        ldy cursor
        lda cur_number,y
        asl a
        tay
        lda (table_ptr),y
        sta seq_ptr
        iny
        lda (table_ptr),y
        sta seq_ptr+1
        ldy #0
        lda (seq_ptr),y
        cmp #SEQ_END
        beq @hold                   ; an empty loop
        sta value
        iny
        lda (seq_ptr),y
        cmp #SEQ_END
        beq @hold                   ; a loop of one value
        ldy cursor
        lda seq_ptr
        clc
        adc #1
        sta cur_lo,y
        lda seq_ptr+1
        adc #0
        sta cur_hi,y
        inc moving
        lda value
        rts
@hold:  ldy cursor
        lda value
        sta cur_lo,y
        lda #0
        sta cur_hi,y
        lda value
        rts


; The values of a frame with the key held, one after the other: the
; volume, the tone, the note envelope's semitones and the pitch offset;
; then whether they hold until the next event. The flags of the volume and
; the tone are gathered in `flags` and written once.
frame_values:
        lda trk_pending,x
        beq :+
        jsr pending_restarts
:       lda #0
        sta moving
        lda cf_flags,x
        and #<~(CF_VOLUME | CF_TONE)
        sta flags
        ; the volume: the envelope's value (an envelope that is not defined
        ; is silent), or the direct volume, or none before any
        lda trk_envelope,x
        bmi volume_direct
        lda cur_number + KIND_VOLUME * TRACKS,x
        bpl volume_envelope
        lda #0                      ; an envelope that is not defined: silent
        beq volume_set
volume_envelope:
        advance KIND_VOLUME
volume_set:
        sta cf_volume,x
        lda flags
        ora #CF_VOLUME
        sta flags
        bne frame_tone
volume_direct:
        lda trk_state,x
        and #ST_VOLUME
        beq frame_tone
        lda trk_volume,x
        bpl frame_tone
        and #VOLUME_MASK
        jmp volume_set

; The tone: the direct tone, or the tone envelope's value.
frame_tone:
        lda trk_state,x
        and #ST_TONE
        beq tone_none
        lda trk_tone,x
        bpl tone_envelope
        and #TONE_MASK
tone_set:   sta cf_tone,x
        lda flags
        ora #CF_TONE
        sta flags
tone_none:  lda flags
        sta cf_flags,x
        jmp frame_arp
tone_envelope:
        lda cur_number + KIND_DUTY * TRACKS,x
        bmi tone_none
        advance KIND_DUTY
        jmp tone_set

; The note envelope's semitones: bit 7 gives the sign.
frame_arp:
        lda cur_number + KIND_NOTE * TRACKS,x
        bpl :+
        lda #0
        beq arp_set
:       advance KIND_NOTE
        cmp #$80
        bcc arp_set
        and #$7f
        eor #$ff
        clc
        adc #1
arp_set:   sta cf_arp,x

; The pitch offset: the pitch envelope (bit 7 set: up by the value, else
; down), the detune (a signed byte, trk_detune_hi its high byte) and the
; LFO, in register steps.
frame_pitch:
        lda cur_number + KIND_PITCH * TRACKS,x
        bmi pitch_detune
        advance KIND_PITCH
        cmp #$80
        bcc pitch_minus
        and #$7f                    ; the detune + the value
        clc
        adc trk_detune,x
        sta offset
        lda #0
        adc trk_detune_hi,x
        sta offset+1
        jmp pitch_lfo
pitch_minus: sta value                   ; the detune - the value
        lda trk_detune,x
        sec
        sbc value
        sta offset
        lda trk_detune_hi,x
        sbc #0
        sta offset+1
        jmp pitch_lfo
pitch_detune:
        lda trk_detune,x
        sta offset
        lda trk_detune_hi,x
        sta offset+1
pitch_lfo:   lda trk_lfo,x
        cmp SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_COUNT
        bcs :+                      ; no LFO
        jsr lfo_offset
:       lda offset
        sta cf_offset_lo,x
        lda offset+1
        sta cf_offset_hi,x
        ; nothing reads on: the values hold until the next event
        lda moving
        bne :+
        lda #FROZEN
        sta trk_frozen,x
:       rts

; ----------------------------------------------------------------- the LFO
; Adds the LFO's offset for this frame and moves the LFO on a frame (the
; caller has seen that the track has one). After its delay the offset
; follows a triangle of `speed` frames a quarter: depth * position /
; speed, cut towards 0, worked out step by step.
lfo_offset:
        inc moving                  ; a running LFO moves the pitch
        lda trk_state,x
        and #ST_LFO_DIRTY
        beq :+
        jsr lfo_phase
:       lda trk_state,x
        and #ST_SEGMENT
        cmp #LFO_DELAY
        bne :+
        jmp lfo_delay
:       cmp #LFO_UP_MINUS
        bcs @minus
        lda lfo_v,x
        clc
        adc offset
        sta offset
        bcc @step
        inc offset+1
        jmp @step
@minus: lda offset
        sec
        sbc lfo_v,x
        sta offset
        bcs @step
        dec offset+1
@step:  lda trk_state,x
        and #ST_SEGMENT
        cmp #LFO_DOWN_PLUS
        beq @down
        cmp #LFO_DOWN_MINUS
        beq @down
        ; climbing: a + 1, v:r + depth / quarter
        inc lfo_a,x
        lda lfo_v,x
        clc
        adc lfo_dq,x
        sta lfo_v,x
        lda lfo_r,x
        clc
        adc lfo_dr,x
        bcs @carry
        cmp lfo_quarter,x
        bcc @up_r
@carry: sbc lfo_quarter,x           ; carry is set here
        inc lfo_v,x
@up_r:  sta lfo_r,x
        lda lfo_a,x
        cmp lfo_quarter,x
        bne @done
        beq @next_segment
@down:  dec lfo_a,x
        lda lfo_v,x
        sec
        sbc lfo_dq,x
        sta lfo_v,x
        lda lfo_r,x
        sec
        sbc lfo_dr,x
        bcs @down_r
        adc lfo_quarter,x
        dec lfo_v,x
@down_r:
        sta lfo_r,x
        lda lfo_a,x
        bne @done
@next_segment:
        lda trk_state,x
        clc
        adc #1 << SEGMENT_SHIFT
        cmp #LFO_DELAY              ; past the fourth: the first again
        bcc :+
        and #<~ST_SEGMENT
:       sta trk_state,x
@done:  rts

lfo_delay:
        dec lfo_a,x
        bne @done
        lda trk_state,x             ; the delay is over: the triangle at 0
        and #<~ST_SEGMENT
        sta trk_state,x
        lda #0
        sta lfo_v,x
        sta lfo_r,x
@done:  rts

; Works out the LFO's phase from the frames since the key on: t = frames -
; delay; before 0 the delay's frames left, else the place t mod 4 * quarter
; in the triangle. The row's values come from what INIT read.
lfo_phase:
        ldy trk_lfo,x
        lda row_quarter,y
        sta lfo_quarter,x
        lda row_dq,y
        sta lfo_dq,x
        lda row_dr,y
        sta lfo_dr,x
        lda row_depth,y
        sta number
        lda row_delay,y
        sta value
        lda trk_state,x
        and #<~(ST_LFO_DIRTY | ST_SEGMENT)
        sta trk_state,x
        lda cf_since_lo,x
        ora cf_since_hi,x
        bne @later
        lda value                   ; a key on: the delay, or the triangle at 0
        sta lfo_a,x
        beq :+
        lda trk_state,x
        ora #LFO_DELAY
        sta trk_state,x
        rts
:       sta lfo_v,x
        sta lfo_r,x
        rts
@later:
        ; t = frames - delay
        lda cf_since_lo,x
        sec
        sbc value
        sta product
        lda cf_since_hi,x
        sbc #0
        sta product+1
        bcs @running
        lda value                   ; in the delay: delay - frames frames left
        sec
        sbc cf_since_lo,x
        sta lfo_a,x
        lda trk_state,x
        ora #LFO_DELAY
        sta trk_state,x
        rts
@running:
        ; p = t mod (4 * quarter), by subtracting the quarter's shifted copies
        jsr period_remainder
        ; the segment and the distance from 0
        ldy #0                      ; the segment
@segment:
        lda product+1
        bne @further
        lda product
        cmp lfo_quarter,x
        bcc @within
@further:
        lda product
        sec
        sbc lfo_quarter,x
        sta product
        bcs :+
        dec product+1
:       iny
        jmp @segment
@within:                            ; product = p - segment * quarter
        tya
        lsr a
        bcc :+                      ; a falling segment: quarter - that
        lda lfo_quarter,x
        sec
        sbc product
        sta product
:       lda product
        sta lfo_a,x
        tya
        .repeat SEGMENT_SHIFT
        asl a
        .endrepeat
        ora trk_state,x
        sta trk_state,x
        ; v:r = depth * a by the quarter
        lda lfo_a,x
        beq @zero
        ldy number
        jsr multiply
        lda lfo_quarter,x
        sta divisor
        jsr divide
        lda quotient
        sta lfo_v,x
        lda product
        sta lfo_r,x
        rts
@zero:  sta lfo_v,x
        sta lfo_r,x
        rts

; product = product mod (4 * lfo_quarter), for the product below 65536.
period_remainder:
        lda lfo_quarter,x           ; divisor_word = 4 * quarter << 6 at most
        sta offset_scratch
        lda #0
        sta offset_scratch+1
        asl offset_scratch
        rol offset_scratch+1
        asl offset_scratch
        rol offset_scratch+1
        lda product                 ; within the first period: nothing to do
        cmp offset_scratch
        lda product+1
        sbc offset_scratch+1
        bcs :+
        rts
:       ldy #0                      ; shift the divisor up while it fits
@up:    lda offset_scratch+1
        bmi @down
        asl offset_scratch
        rol offset_scratch+1
        iny
        jmp @up
@down:  lda product
        sec
        sbc offset_scratch
        sta value
        lda product+1
        sbc offset_scratch+1
        bcc :+
        sta product+1
        lda value
        sta product
:       dey
        bmi @done
        lsr offset_scratch+1
        ror offset_scratch
        jmp @down
@done:  rts

; product = A * Y (bytes).
multiply:
        sta value
        sty divisor                 ; as the multiplier's scratch
        lda #0
        sta product+1
        ldy #8
@bit:   asl a
        rol product+1
        asl divisor
        bcc :+
        clc
        adc value
        bcc :+
        inc product+1
:       dey
        bne @bit
        sta product
        rts

; quotient = product / divisor, product = the remainder; the quotient must
; fit a byte (product < 256 * divisor).
divide:
        ldy #8
        lda product+1
@bit:   asl product
        rol a
        bcs @subtract               ; a 9-bit value is above any divisor
        cmp divisor
        bcc @zero
@subtract:
        sbc divisor
        sec
        bcs @one
@zero:  clc
@one:   rol quotient
        dey
        bne @bit
        sta product
        rts
