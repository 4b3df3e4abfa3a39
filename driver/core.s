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
OP_END              = $ff       ; the byte-code's end: on from its loop point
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
; playing it, and a register write that it has no room to keep spoils it.
FIRST_BY_PLAY       = $00
FIRST_BY_INIT       = $01
FIRST_RUNNING       = $80
FIRST_SPOILED       = $c0
NOT_REPEATING       = $ff       ; outside a driver repeat (the passes left are below)
EVENTS_MAX          = 4096      ; more events in one frame stop the track
POKES_MAX           = 32        ; the first frame's register writes INIT keeps
LFO_ROWS            = 255       ; the LFO rows the header may count
SEQUENCE_NUMBERS    = 128       ; the entries a sequence table may count

; The sequence kinds, in the order of their tables in the header.
KIND_DUTY           = 0
KIND_VOLUME         = 1
KIND_PITCH          = 2
KIND_NOTE           = 3
KINDS               = 4

FROZEN              = $01       ; trk_frozen: nothing moves (0: the values may)
VALUES_PENDING      = $80       ; trk_pending: a volume or tone byte has been met

; trk_state bits
ST_STOPPED          = $80       ; the track met data it cannot play (bit 7: a BMI asks)
ST_VOLUME           = $04       ; a volume byte has been met

; A cursor's high byte 0 or 1: no sequence runs, or it holds the value in
; cur_lo for good. A sequence lies at $A000 or above, so a running
; cursor's high byte has bit 7 set; with the sequence tables in several
; banks (TABLES_MIXED) it is kept with bit 7 clear ($20-$7f, above
; CURSOR_HELD), and its read maps its kind's bank first. Otherwise the
; frame's values map the tables' one bank once, and each read asks nothing.
CURSOR_NONE         = $00       ; as seq_start_hi has it for a number without a sequence
CURSOR_HELD         = $01
CURSOR_AWAY_MASK    = $7f

; lfo_seg, the LFO's segment: the triangle climbs 0 to +depth, falls to 0,
; falls to -depth and climbs back to 0 (bit 0: falling, bit 1: minus), the
; segment lasting a quarter; before it the delay; or the phase is to be
; worked out anew, or it starts with the frame of a key on (bit 7 set: no
; triangle this frame yet).
LFO_UP_PLUS         = 0
LFO_DOWN_PLUS       = 1
LFO_UP_MINUS        = 2
LFO_DOWN_MINUS      = 3
LFO_SEGMENTS        = 3         ; the mask of the four segments
LFO_DELAY           = $80
LFO_KEYED           = $c0       ; the frames since the key on are 0
LFO_DIRTY           = $ff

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
seq_ptr:        .res 2              ; the page of the sequence being read: its low
                                    ; byte is kept 0 (a cursor's low byte is the index)
table_ptr:      .res 2
seq_tables:     .res 4 * KINDS      ; per kind: its start table, its loop table
events:         .res 2              ; counts up to 0 at the event past EVENTS_MAX
cursor:         .res 1              ; a cursor's index: kind * TRACKS + track
value:          .res 1
number:         .res 1
product:        .res 2              ; the LFO's arithmetic
divisor:        .res 1
offset_scratch: .res 2             ; lfo_phase's; advance_end's loop point; a jump's address
quotient:       .res 1
first_track:    .res 1              ; the song's first track, or TRACKS_END
tables_away:    .res 1              ; bit 7: the window may not hold the sequence tables
quarter:        .res 1              ; lfo_phase: the row's quarter
cursor_mask:    .res 1              ; CURSOR_AWAY_MASK with TABLES_MIXED, else $ff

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
trk_tone:       .res TRACKS         ; the tone byte in force (0 before any, whose cursor runs none)
trk_envelope:   .res TRACKS         ; the volume envelope it selects, or NUMBER_NONE
trk_pitch_env:  .res TRACKS         ; NUMBER_NONE: off
trk_note_env:   .res TRACKS
.assert trk_tone = trk_number + KIND_DUTY * TRACKS && trk_envelope = trk_number + KIND_VOLUME * TRACKS && trk_pitch_env = trk_number + KIND_PITCH * TRACKS && trk_note_env = trk_number + KIND_NOTE * TRACKS, error, "trk_number's kinds"
trk_pending:    .res TRACKS         ; bit 1 << kind: that sequence restarts before
                                    ; the frame's values (its event met since);
                                    ; VALUES_PENDING: the flags of the volume and
                                    ; the tone are to be worked out anew
trk_armed:      .res TRACKS         ; bit 1 << kind: a key on restarts that sequence
                                    ; (its number in force is below $80)
trk_lfo:        .res TRACKS
trk_detune:     .res TRACKS         ; signed
.segment "WRAM"
; The larger part of the state lies in the work RAM at $6000, which
; players provide, so that the chip writers have room in $0200-$07FF.
; A cursor per track and sequence kind, at kind * TRACKS + track: where the
; sequence reads next, or (high byte below $80) CURSOR_NONE or CURSOR_HELD.
; The sequence it runs is trk_number's (whose changes restart it before
; the frame's values read it); a direct volume or tone is held in its
; kind's cursor.
cur_lo:         .res TRACKS * KINDS
cur_hi:         .res TRACKS * KINDS
; Where a key on restarts each cursor: the start of the sequence that its
; number in force selects, while that is below $80 (trk_armed), so that a
; key on copies it without looking the number up.
restart_lo:     .res TRACKS * KINDS
restart_hi:     .res TRACKS * KINDS
trk_detune_hi:  .res TRACKS         ; the detune's high byte: $ff below 0
next_track:     .res TRACKS         ; per track of the song: the next one, or TRACKS_END
; The LFO (its row's values are read through Y = trk_lfo): its segment
; (LFO_*), the frames left in it (or in the delay), and depth * a as
; quotient and remainder by the quarter (lfo_v, lfo_r), a the distance
; from 0 in frames: the offset is +-lfo_v. While the triangle climbs,
; lfo_r holds the remainder less the quarter, so that the carry of adding
; depth mod quarter says it reaches the quarter.
lfo_seg:        .res TRACKS
lfo_left:       .res TRACKS
lfo_v:          .res TRACKS
lfo_r:          .res TRACKS
; Each LFO row of the song as INIT reads it: its delay, its quarter (the
; speed, at least 1), its depth, and depth / quarter with its remainder.
row_delay:      .res LFO_ROWS
row_quarter:    .res LFO_ROWS
row_depth:      .res LFO_ROWS
row_dq:         .res LFO_ROWS
row_dr:         .res LFO_ROWS
; Each sequence's start, per kind, as INIT reads it (high byte
; CURSOR_NONE for a number past the table or an entry whose address or
; loop address is 0: no sequence runs).
seq_start_lo:   .res SEQUENCE_NUMBERS * KINDS
seq_start_hi:   .res SEQUENCE_NUMBERS * KINDS
; The first frame's register writes ("y") as INIT meets them, in the order
; of the tracks, for the first PLAY to make: the track, the address, the
; value; how many there are, and the next one to make.
poke_track:     .res POKES_MAX
poke_lo:        .res POKES_MAX
poke_hi:        .res POKES_MAX
poke_value:     .res POKES_MAX
poke_count:     .res 1
poke_next:      .res 1
.segment "BSS"
started:        .res 1              ; non-zero once the first PLAY has begun
first_frame:    .res 1              ; who plays the first frame's tracks (FIRST_*)
tables_windowed: .res 1             ; $80: a sequence kind's table is read at $A000
tables_bank:    .res 1              ; the bank of those tables (TABLES_* below)
window_bank:    .res 1              ; the 8 KB bank in the $A000 window

.import __BSS_RUN__, __BSS_SIZE__, __WRAM_RUN__, __WRAM_SIZE__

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
        lda seq_start_lo + kind * SEQUENCE_NUMBERS,y
        sta cur_lo + kind * TRACKS,x
        lda seq_start_hi + kind * SEQUENCE_NUMBERS,y
        sta cur_hi + kind * TRACKS,x
.endmacro

; Track X's sequence of kind `kind` restarts if its bit is the next of
; `value` (trk_pending's), which moves on. A number from $80 on runs none.
.macro pending_restart kind
        .local next
        lsr value
        bcc next
        ldy trk_number + kind * TRACKS,x
        bpl :+
        lda #CURSOR_NONE
        sta cur_hi + kind * TRACKS,x
        bcs next
:       restart_cursor kind
next:
.endmacro

; A = the number now in force for kind `kind` on track X: a key on
; restarts the sequence while it is below $80, at the start noted here.
; Y is lost.
.macro arm kind
        .local off, armed
        tay
        bmi off
        lda seq_start_lo + kind * SEQUENCE_NUMBERS,y
        sta restart_lo + kind * TRACKS,x
        lda seq_start_hi + kind * SEQUENCE_NUMBERS,y
        sta restart_hi + kind * TRACKS,x
        lda trk_armed,x
        ora #1 << kind
        bne armed                   ; (always)
off:    lda trk_armed,x
        and #<~(1 << kind)
armed:  sta trk_armed,x
.endmacro

; Restarts track X's sequence of kind `kind` for a key on (trk_armed).
.macro key_on_restart kind
        lda restart_lo + kind * TRACKS,x
        sta cur_lo + kind * TRACKS,x
        lda restart_hi + kind * TRACKS,x
        sta cur_hi + kind * TRACKS,x
.endmacro

.segment "CODE"

; ------------------------------------------------------------------- INIT
; Puts every track at the start of its byte-code, and plays the first
; frame's tracks: the first PLAY, which keys on every track at once, then
; makes only the chips' writes (INIT's cycles are not counted against a
; frame). INIT writes no register: a track's own register writes in that
; frame ("y") are kept for the first PLAY to make before that track's chip
; writes, as PLAY would have; more than POKES_MAX of them spoil this: the
; tracks are put back at their starts, and the first PLAY plays them.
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
        .assert <__BSS_RUN__ = 0 && <__WRAM_RUN__ = 0, error, "the cleared segments start at a page"
        lda #>__BSS_RUN__
        ldx #>__BSS_SIZE__
        ldy #<__BSS_SIZE__
        jsr clear_memory
        lda #>__WRAM_RUN__
        ldx #>__WRAM_SIZE__
        ldy #<__WRAM_SIZE__
        jsr clear_memory
        lda #0                      ; the $A000 window holds bank 0 at the start
        sta window_bank
        lda #TABLES_NONE
        sta tables_bank
        sta cursor_mask             ; $ff: the cursors as they are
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
        ldx #CURSOR_AWAY_MASK
        stx cursor_mask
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
        ldx first_track             ; FIRST_BY_INIT: the writes alone
        bmi @done
@chips: ldy poke_next
        cpy poke_count
        bcs :+
        jsr poke_writes
:       jsr chip_update             ; (which keeps X)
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

; Track X's register writes that INIT kept, from poke_next (Y) on: the
; buffer holds the tracks' in the order they are played.
poke_writes:
        txa
        cmp poke_track,y
        bne @done
        lda poke_lo,y
        sta write_address
        lda poke_hi,y
        sta write_address+1
        lda poke_value,y
        jsr write_register          ; (which keeps X and Y)
        iny
        cpy poke_count
        bcc poke_writes
@done:  sty poke_next
        rts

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
; A = the bank the window now holds: whether a frame's values must map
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
; The events that let time pass end here: the byte-code goes on from data_ptr.
store_pc:
        lda data_ptr
        sta trk_pc_lo,x
        lda data_ptr+1
        sta trk_pc_hi,x
        ; (events_run)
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
        bcc :+
        jmp values_after_events     ; (trk_frozen is 0 after events; a stopped track's key is off)
:       lda cf_flags,x
        and #<~CF_KEY_ON
        sta cf_flags,x
        rts

; Track X's frame: the events when they are due, then the frame's values
; while the key is held (frame_values), unless they hold (trk_frozen).
; The events' ends lie around it, so that the loop back falls through to
; the next event and the events that let time pass to the frame's end.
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

; The byte-code goes on from the track's loop point. Its bank is mapped
; only when it is not the one the track is read from, which the events
; keep mapped (run_events, ev_bank_jump).
ev_end:
        lda SONG_HEADER + HDR_LOOP_BANK,x
        cmp trk_bank,x
        beq :+
        sta trk_bank,x
        jsr map_bank
:       lda SONG_HEADER + HDR_LOOP_LO,x
        sta data_ptr
        lda SONG_HEADER + HDR_LOOP_HI,x
        sta data_ptr+1
        ; (next_event)

; The next event of the frame's events (below), counted; the first one is
; counted where they start.
next_event:
        inc events
        bne event
        inc events+1
        bne event
        jmp stop_events             ; a loop that takes no time

frame_due:
        .assert ST_STOPPED = $80, error, "ST_STOPPED is asked with a BMI"
        lda trk_state,x
        bmi frame_ends
        ; on to the events

; The events due: until one lets time pass, the track stops, or the frame
; has run EVENTS_MAX events (a loop that takes no time). The handlers of
; the events $a0 and up are jumped to, not called: each ends with a jump
; to next_event, or to store_pc when it let time pass, so that no event
; pays for a call and a return of its own. The note, the most common
; event, falls through to its key on and the frame's values.
run_events:
        lda #0                      ; any event may change the frame's values
        sta trk_frozen,x
        .assert <($10000 - EVENTS_MAX) = 0, error, "the count's low byte is the 0 above"
        sta events                  ; this event counted: at 0, EVENTS_MAX more
        lda #>($10000 - EVENTS_MAX)
        sta events+1
        lda trk_bank,x
        cmp window_bank             ; mapped already (or fixed) most often
        beq :+
        jsr map_bank
:       lda trk_pc_lo,x
        sta data_ptr
        lda trk_pc_hi,x
        sta data_ptr+1
event:  ldy #0                      ; data_ptr moves on once the event is known
        lda (data_ptr),y
        cmp #OP_NOTE_LAST + 1
        bcc note
high_event:
        cmp #OP_END                 ; the loop back, often every track's in one
        beq ev_end                  ; frame: asked first, past the table (and
        inc data_ptr                ; before the byte-code moves on, which it
        bne :+                      ; leaves for the loop point)
        inc data_ptr+1
:       cmp #OP_FIRST_HIGH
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

note:   sta cf_note,x               ; a note: key on, then its length
        lda cf_flags,x
        and #<~CF_RAW
        ora #CF_KEYED | CF_KEY_ON
        sta cf_flags,x
        ; (key_on)

; A note starts (CF_KEYED and CF_KEY_ON set, its length at data_ptr + 1):
; the sequences from their beginning, the LFO from its own (with the
; frame's values, lfo_keyed). A sequence that is off or not selected is
; not restarted: its cursor runs none or holds a direct value already, or
; an event's restart of it waits in trk_pending. The sequences restarted
; here are restarted for their events too (a restart left pending would
; only do the same again). It is the note's own path, not a routine, so
; that a note pays for no call; "@n" jumps here with its bytes laid out
; as a note's.
key_on:
        lda #0
        sta cf_since_lo,x
        sta cf_since_hi,x
        lda #LFO_KEYED              ; the LFO starts with the frame's values
        sta lfo_seg,x
        lda trk_armed,x
        beq note_length
        ldy trk_pending,x
        bne key_on_pending
        cmp #(1 << KINDS) - 1
        bne key_on_some
key_on_every:                       ; the most common case: no bit to test
        .repeat KINDS, kind
        key_on_restart kind
        .endrepeat
        ; (note_length)

; The note's length, after its key on: the byte-code goes on past its two
; bytes, and the events end. The note's frame is the frame's last event,
; which takes this frame's own frame off the length at once, and the key
; is held at the frame's end: on to its values.
note_length:
        lda data_ptr
        clc
        adc #2
        sta trk_pc_lo,x
        lda data_ptr+1
        adc #0                      ; (the carry clear after it)
        sta trk_pc_hi,x
        ldy #1
        lda (data_ptr),y
        beq @zero
        sbc #0                      ; the carry clear: the length less this frame
@wait:  sta trk_wait,x
        cpx #FDS_TRACK              ; an event may have changed the volume byte
        beq @fds
        jmp values_after_events
@fds:   jsr hardware_envelope
        jmp values_after_events
@zero:  lda #CF_RAW                 ; a note of length 0: the next frame is due
        and cf_flags,x
        beq @wait
        lda trk_pc_lo,x             ; "@n" of length 0 lets no time pass: the
        sta data_ptr                ; events go on
        lda trk_pc_hi,x
        sta data_ptr+1
        jmp next_event

; The key on of some kinds only, or with restarts pending.
key_on_pending:                     ; the restarts made here are not pending
        eor #$ff
        and trk_pending,x
        sta trk_pending,x
        lda trk_armed,x
        cmp #(1 << KINDS) - 1
        beq key_on_every
key_on_some:
        sta value
        .repeat KINDS, kind
        lsr value
        bcc :+
        key_on_restart kind
:
        .endrepeat
        jmp note_length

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

stop_track:
        lda trk_state,x
        ora #ST_STOPPED
        sta trk_state,x
        lda cf_flags,x
        and #<~CF_KEYED
        sta cf_flags,x
        rts

ev_repeat_end:
        jsr read_byte
        sta value                   ; the count
        jsr read_byte
        sta offset_scratch
        jsr read_byte
        sta offset_scratch+1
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
        jsr read_byte
        sta offset_scratch
        jsr read_byte
        sta offset_scratch+1
        lda trk_repeat,x            ; the last pass (not NOT_REPEATING, not more)
        bne @done
        lda #NOT_REPEATING
        sta trk_repeat,x
        jmp jump_in_bank
@done:  jmp next_event

; The byte-code goes on at offset_scratch.
jump_in_bank:
        lda offset_scratch
        sta data_ptr
        lda offset_scratch+1
        sta data_ptr+1
        jmp next_event

ev_bank_jump:
        jsr read_byte
        lsr a                       ; the bank is written doubled
        sta trk_bank,x
        jsr read_byte
        sta offset_scratch
        jsr read_byte
        sta data_ptr+1
        lda offset_scratch
        sta data_ptr
        lda trk_bank,x              ; mapped once all three bytes are read
        jsr map_bank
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

; "@n": its high byte is read in place, so that its length follows as a
; note's follows the note, for the note's key on and length (key_on).
ev_frequency:
        next_byte
        sta cf_raw_lo,x
        ldy #0
        lda (data_ptr),y
        and #$07
        sta cf_raw_hi,x
        lda #0
        sta cf_note,x
        lda cf_flags,x
        ora #CF_RAW | CF_KEYED | CF_KEY_ON
        sta cf_flags,x
        jmp key_on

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
        lda trk_envelope,x
        bmi @direct
        lda #1 << KIND_VOLUME | VALUES_PENDING
        jmp pending
@direct:                            ; the cursor holds the direct volume, or runs none
        lda #<~(1 << KIND_VOLUME)
        jsr not_pending
        lda trk_volume,x
        bpl @none
        and #VOLUME_MASK
        sta cur_lo + KIND_VOLUME * TRACKS,x
        lda #CURSOR_HELD
        bne :+
@none:  lda #CURSOR_NONE
:       sta cur_hi + KIND_VOLUME * TRACKS,x
        jmp next_event

; No restart of the kinds whose bits A clears is pending, and the flags of
; the volume and the tone are to be worked out anew.
not_pending:
        and trk_pending,x
        ora #VALUES_PENDING
        sta trk_pending,x
        rts

ev_tone:
        next_byte
        sta trk_tone,x
        arm KIND_DUTY               ; a direct tone: no key on restarts it
        lda trk_tone,x
        bmi @direct
        lda #1 << KIND_DUTY | VALUES_PENDING
        bne pending
@direct:                            ; the cursor holds the direct tone
        lda #<~(1 << KIND_DUTY)
        jsr not_pending
        lda trk_tone,x
        and #TONE_MASK
        sta cur_lo + KIND_DUTY * TRACKS,x
        lda #CURSOR_HELD
        sta cur_hi + KIND_DUTY * TRACKS,x
        jmp next_event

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
        lda trk_pending,x
        sta value
        lda #0
        sta trk_pending,x
        .repeat KINDS, kind
        pending_restart kind
        .endrepeat
        rts

ev_lfo:
        next_byte
        sta trk_lfo,x
        lda #LFO_DIRTY              ; worked out from the frames since the key on
        sta lfo_seg,x
        jmp next_event

ev_detune:
        jsr read_byte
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
        jsr read_byte
        sta cf_sweep,x
        jmp next_event

ev_mode:
        jsr read_byte
        sta cf_mode,x
        jmp next_event

ev_poke:
        jsr read_byte
        sta write_address
        jsr read_byte
        sta write_address+1
        jsr read_byte
        bit first_frame
        bmi @init                   ; INIT plays the first frame: it writes nothing
        jsr write_register
        jmp next_event
@init:  jsr keep_poke
        jmp next_event

; INIT's register write A to write_address, kept for the first PLAY; with
; no room left the first frame is given up to the first PLAY.
keep_poke:
        ldy poke_count
        cpy #POKES_MAX
        bcs @spoiled
        sta poke_value,y
        txa
        sta poke_track,y
        lda write_address
        sta poke_lo,y
        lda write_address+1
        sta poke_hi,y
        inc poke_count
        rts
@spoiled:
        lda #FIRST_SPOILED
        sta first_frame
        rts

ev_hard_effect:
        jsr read_byte
        sta cf_effect,x
        cmp #OP_OFF
        lda cf_flags,x
        ora #CF_EFFECT
        bcc :+
        and #<~CF_EFFECT
:       sta cf_flags,x
        jmp next_event

ev_driver_m:
        jsr read_byte
        sta cf_driver_m,x
        lda #CF2_DRIVER_M
        bne set_flag2

ev_driver_w:
        jsr read_byte
        sta cf_driver_w,x
        lda #CF2_DRIVER_W
set_flag2:
        ora cf_flags2,x
        sta cf_flags2,x
        jmp next_event

; "FF", "FS" and the pan byte: nothing for the chips the driver writes.
ev_skip:
        jsr read_byte
        jmp next_event

; next_byte as a routine, for the rarer events, whose bytes are not worth
; the room of the macro each (Y is 0 after it).
read_byte:
        next_byte
        rts

; Handlers of the events $ec-$ff, as addresses - 1 for RTS.
.define EVENTS_HIGH ev_skip-1, ev_skip-1, ev_bank_jump-1, ev_driver_m-1, ev_skip-1, ev_driver_w-1, ev_mode-1, ev_hard_effect-1, ev_wait-1, ev_poke-1, ev_frequency-1, ev_note_envelope-1, ev_pitch_envelope-1, ev_sweep-1, ev_detune-1, ev_lfo-1, ev_rest-1, ev_volume-1, ev_tone-1, ev_end-1
event_low:      .lobytes EVENTS_HIGH
event_high:     .hibytes EVENTS_HIGH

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
; high byte 0 marks an entry whose address or loop address is 0 (and is
; kept through cursor_mask).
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
        and cursor_mask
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


; advance kind, none: the next value of track X's sequence of kind `kind`
; in A, inline where the frame's values are worked out (it runs for every
; sequence of every track on every frame); Y is lost. No
; sequence: a jump to `none`. Its end sends it to its loop point
; (advance_end); an empty loop holds the value before the end, and a loop
; of one value holds that value, so that neither is read again. A cursor
; kept away (CURSOR_AWAY_MASK) maps its kind's bank; frame_values has
; mapped the tables' bank for the others. The code of the rarer cases
; comes first, so that a running sequence's falls through to the value.
.macro advance kind, none
        .local held, away, ends, running, done
        lda cur_hi + kind * TRACKS,x
        bmi running
        cmp #CURSOR_HELD
        beq held
        bcs away
        jmp none
held:   lda cur_lo + kind * TRACKS,x
        jmp done
away:   lda SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * 2 * kind + TBL_FIELD_BANK
        jsr map_bank
        lda cur_hi + kind * TRACKS,x
        ora #$80
        bmi running                 ; (always)
ends:   sty seq_ptr                 ; seq_ptr on the end itself
        txa
        clc
        adc #kind * TRACKS
        sta cursor
        ldy #kind * 4               ; its tables' pointers in seq_tables
        jsr advance_end
        jmp done
running:
        sta seq_ptr+1
        ldy cur_lo + kind * TRACKS,x
        lda (seq_ptr),y
        cmp #SEQ_END
        beq ends
        inc cur_lo + kind * TRACKS,x
        bne :+
        inc cur_hi + kind * TRACKS,x
:
done:
.endmacro

; The end of the sequence at `cursor` (Y its kind * 4), seq_ptr on it:
; A = the value, seq_ptr's low byte 0 again. The loop point is read
; through offset_scratch, so that seq_ptr stays on the end for an empty
; loop, the one case that reads the value before it.
advance_end:
        lda seq_tables + 2,y        ; the loop address from the loop table
        sta table_ptr
        lda seq_tables + 3,y
        sta table_ptr+1
        ldy cursor                  ; the number in force is the one it runs
        lda trk_number,y
        asl a
        tay
        lda (table_ptr),y
        sta offset_scratch
        iny
        lda (table_ptr),y
        sta offset_scratch+1
        ldy #0
        lda (offset_scratch),y
        cmp #SEQ_END
        beq @empty                  ; an empty loop
        sta value
        iny
        lda (offset_scratch),y
        cmp #SEQ_END
        beq @hold                   ; a loop of one value
        ldy cursor
        lda offset_scratch
        clc
        adc #1
        sta cur_lo,y
        lda offset_scratch+1
        adc #0
        and cursor_mask
        sta cur_hi,y
        ldy #0
        sty seq_ptr
        lda value
        rts
@empty: lda seq_ptr                 ; it holds the value before the end (Y 0)
        bne :+
        dec seq_ptr+1
:       dec seq_ptr
        lda (seq_ptr),y
        sta value
@hold:  ldy cursor
        lda value
        sta cur_lo,y
        lda #CURSOR_HELD
        sta cur_hi,y
        ldy #0
        sty seq_ptr
        lda value
        rts


; The frame's values when the window may not hold the tables' bank: it is
; mapped when a sequence runs (a track whose cursors run none leaves the
; window to the next track's byte-code), or with the tables in several
; banks each cursor kept away maps its own.
values_away:
        lda tables_bank
        cmp #TABLES_MIXED
        beq :+                      ; each cursor kept away maps its own
        lda cur_hi + KIND_VOLUME * TRACKS,x
        ora cur_hi + KIND_DUTY * TRACKS,x
        ora cur_hi + KIND_PITCH * TRACKS,x
        ora cur_hi + KIND_NOTE * TRACKS,x
        bpl :+                      ; no sequence to read: the window as it is
        lda tables_bank
        jsr map_bank
:       jmp values_mapped

; After a frame's events, with the key held: the restarts they asked for,
; and whether the frame has a volume and a tone (CF_VOLUME, CF_TONE),
; which only volume and tone bytes change (VALUES_PENDING; a restart
; leaves a cursor that runs none as it was): the frames after them find
; the flags as these left them and go to frame_values at once. A direct
; volume has bit 7 set (before any volume byte trk_volume is 0); an
; envelope that is not defined is silent (a volume); the tone's cursor
; holds a direct tone or runs its envelope, and runs none for an envelope
; that is not defined or before any tone byte: no tone.
values_after_events:
        lda trk_pending,x
        beq frame_values            ; no volume or tone byte, no restart asked for
        jsr pending_restarts
        lda cf_flags,x
        ora #CF_VOLUME | CF_TONE
        ldy trk_envelope,x
        bpl :+                      ; an envelope
        ldy trk_volume,x
        bmi :+                      ; a direct volume
        and #<~CF_VOLUME
:       ldy cur_hi + KIND_DUTY * TRACKS,x
        bne :+                      ; a tone envelope, or a direct tone it holds
        and #<~CF_TONE
:       sta cf_flags,x
        ; on to the values (frame_values)

; The values of a frame with the key held, one after the other: the
; volume, the tone, the note envelope's semitones and the pitch offset;
; then whether they hold until the next event. The common case, a
; sequence of each kind running, falls through from one to the next; the
; others jump back into it.
frame_values:
        bit tables_away
        bmi values_away
values_mapped:
        ; the volume: the envelope's value, or the direct volume that its
        ; cursor holds (ev_volume); no sequence: an envelope that is not
        ; defined, which is silent, or no volume (0 too, which no one
        ; reads without CF_VOLUME)
        advance KIND_VOLUME, volume_silent
volume_set:
        sta cf_volume,x

; The tone: the tone envelope's value, or the direct tone that its cursor
; holds (ev_tone). Before any tone byte the cursor runs none.
frame_tone:
        advance KIND_DUTY, frame_arp
tone_set:
        sta cf_tone,x

; The note envelope's semitones: bit 7 gives the sign.
frame_arp:
        advance KIND_NOTE, arp_none
        cmp #$80
        bcc arp_set
        eor #$ff                    ; -(A - $80) = (A xor $ff) + $81, the carry set
        adc #$80
arp_set:
        sta cf_arp,x

; The pitch offset: the pitch envelope (bit 7 set: up by the value, else
; down), the detune (a signed byte, trk_detune_hi its high byte) and the
; LFO, in register steps.
frame_pitch:
        advance KIND_PITCH, pitch_detune
        asl a                       ; bit 7 to the carry, and back without it:
        bcc pitch_minus             ; the value, the carry clear
        lsr a                       ; the detune + the value
        adc trk_detune,x
        sta cf_offset_lo,x
        lda #0
        adc trk_detune_hi,x
        sta cf_offset_hi,x
pitch_lfo:
        ldy trk_lfo,x               ; the LFO's row, which it reads in place
        cpy SONG_HEADER + HDR_TABLES + TABLE_ENTRY_SIZE * TBL_LFO + TBL_FIELD_COUNT
        bcc lfo_offset              ; which adds its own
        ; no cursor reads on (each holds its value or runs none, a high
        ; byte below CURSOR_HELD + 1): the values hold until the next
        ; event. The volume envelope, the most common, is asked first.
        lda cur_hi + KIND_VOLUME * TRACKS,x
        cmp #CURSOR_HELD + 1
        bcs :+
        ora cur_hi + KIND_DUTY * TRACKS,x
        ora cur_hi + KIND_PITCH * TRACKS,x
        ora cur_hi + KIND_NOTE * TRACKS,x
        cmp #CURSOR_HELD + 1
        bcs :+
        lda #FROZEN
        sta trk_frozen,x
:       rts

; The rarer cases of the frame's values, each back to the next value.
volume_silent:
        lda #0
        jmp volume_set
arp_none:
        lda #0
        jmp arp_set
pitch_minus:                        ; the detune - the value: + (value xor $ff) + 1
        lsr a                       ; (the value * 2 before)
        eor #$ff
        sec
        adc trk_detune,x
        sta cf_offset_lo,x
        lda trk_detune_hi,x
        adc #$ff
        sta cf_offset_hi,x
        jmp pitch_lfo
pitch_detune:
        lda trk_detune,x
        sta cf_offset_lo,x
        lda trk_detune_hi,x
        sta cf_offset_hi,x
        jmp pitch_lfo

; ----------------------------------------------------------------- the LFO
; The channel frame's pitch offset (the pitch envelope's and the
; detune's, summed in place) + v or - v: its high byte is written only
; when the low byte carries.
.macro lfo_plus
        lda lfo_v,x
        clc
        adc cf_offset_lo,x
        sta cf_offset_lo,x
        bcc :+
        inc cf_offset_hi,x
:
.endmacro
.macro lfo_minus
        lda cf_offset_lo,x
        sec
        sbc lfo_v,x
        sta cf_offset_lo,x
        bcs :+
        dec cf_offset_hi,x
:
.endmacro

; Adds the LFO's offset for this frame to the channel frame's (the pitch's),
; and moves the LFO on a frame; Y = its row (the caller has seen that the
; row exists). After its delay the offset follows a triangle of `speed`
; frames a quarter: depth * position / speed, cut towards 0, worked out
; step by step. A running LFO moves the pitch every frame: the values do
; not hold (trk_frozen stays 0). The segment is told apart once, each of
; the four going its own way to the offset and to its step.
lfo_offset:
        lda lfo_seg,x
        bmi lfo_still_far           ; the delay, a key on's frame, or the phase to work out
        lsr a                       ; the carry: falling; A: minus
        bcs lfo_falling
        bne @minus
        lfo_plus
        jmp lfo_climbing
@minus: lfo_minus
        ; (lfo_climbing)

; The triangle a frame on: v:r + depth / quarter : depth mod quarter, and
; at the top the fall.
lfo_climbing:
        lda lfo_r,x                 ; r - quarter + the remainder: past 0, a carry
        clc
        adc row_dr,y
        bcc :+
        sbc row_quarter,y           ; r - quarter again (the carry set), and v + 1
        sec
:       sta lfo_r,x
        lda lfo_v,x
        adc row_dq,y
        sta lfo_v,x
        dec lfo_left,x
        bne @done
        lda #0                      ; at the top: v = depth, r = 0
        sta lfo_r,x
        inc lfo_seg,x
        lda row_quarter,y           ; a quarter left
        sta lfo_left,x
@done:  rts
lfo_still_far:                      ; (in the branch's reach)
        cmp #LFO_KEYED              ; the most common: a key on's frame
        beq lfo_keyed
        jmp lfo_still

lfo_falling:
        bne @minus
        lfo_plus
        jmp lfo_falls
@minus: lfo_minus
        ; (lfo_falls)

; The triangle a frame on: v:r - depth / quarter : depth mod quarter, and
; at 0 the climb of the other sign.
lfo_falls:
        lda lfo_r,x
        sec
        sbc row_dr,y
        bcs :+
        adc row_quarter,y           ; a borrow: r + quarter, and v - 1
        clc
:       sta lfo_r,x
        lda lfo_v,x
        sbc row_dq,y
        sta lfo_v,x
        dec lfo_left,x
        bne @done
        lda lfo_seg,x               ; at 0: v = r = 0
        clc
        adc #1
        and #LFO_SEGMENTS
        jmp lfo_climb
@done:  rts

; The LFO before its triangle's frame: A = its segment, bit 7 set.
lfo_still:
        cmp #LFO_KEYED
        beq lfo_keyed
        cmp #LFO_DELAY
        beq lfo_delay
        jsr lfo_phase               ; LFO_DIRTY
        ldy trk_lfo,x
        jmp lfo_offset
; In the delay the offset is the pitch's alone, as the channel frame has it.
lfo_delay:
        dec lfo_left,x
        bne @done
        lda #LFO_UP_PLUS            ; the delay is over: the triangle at 0
        beq lfo_climb
@done:  rts

; The frame of a key on, the LFO's first: a frame of its delay, or the
; triangle's first frame at 0 (no offset) and its first step, worked out
; at once: v:r = depth / quarter : depth mod quarter, r kept less the
; quarter, a quarter less one left; a quarter of 1 is at the top at once.
lfo_keyed:                          ; (the offset the pitch's alone)
        lda row_delay,y
        beq @triangle
        sec
        sbc #1                      ; the delay's frames left after this one
        beq lfo_climb               ; none: the triangle at 0 next (LFO_UP_PLUS)
        bne lfo_wait                ; (always)
@triangle:
        lda row_dq,y
        sta lfo_v,x
        lda row_dr,y                ; below the quarter: the byte is r - quarter
        sec
        sbc row_quarter,y
        sta lfo_r,x
        lda row_quarter,y           ; (with that borrow) a quarter less one
        sbc #0
        beq @top
        sta lfo_left,x
        lda #LFO_UP_PLUS
        sta lfo_seg,x
        rts
@top:   sta lfo_r,x                 ; v = depth, r = 0: the fall, a quarter left
        lda #LFO_DOWN_PLUS
        sta lfo_seg,x
        lda row_quarter,y
        sta lfo_left,x
        rts

; The LFO of row Y in its delay, A frames of it left.
lfo_wait:
        sta lfo_left,x
        lda #LFO_DELAY
        sta lfo_seg,x
        rts
; A = a climbing segment, from 0: v = 0, r = 0 - quarter, a quarter left.
lfo_climb:
        sta lfo_seg,x
        lda #0
        sta lfo_v,x
        sec
        sbc row_quarter,y
        sta lfo_r,x
        lda row_quarter,y
        sta lfo_left,x
        rts

; Works out the LFO's phase (row Y) from the frames since the key on: t =
; frames - delay; before 0 the delay's frames left, else the place t mod
; 4 * quarter in the triangle. The row's values come from what INIT read.
lfo_phase:
        lda row_quarter,y
        sta quarter
        lda row_depth,y
        sta number
        lda cf_since_lo,x           ; t = frames - delay
        sec
        sbc row_delay,y
        sta product
        lda cf_since_hi,x
        sbc #0
        sta product+1
        bcs @running
        lda row_delay,y             ; in the delay: delay - frames frames left
        sec
        sbc cf_since_lo,x
        jmp lfo_wait
@running:
        ; p = t mod (4 * quarter), by subtracting the quarter's shifted copies
        jsr period_remainder
        ; the segment and the distance from 0
        ldy #0                      ; the segment
@segment:
        lda product+1
        bne @further
        lda product
        cmp quarter
        bcc @within
@further:
        lda product
        sec
        sbc quarter
        sta product
        bcs :+
        dec product+1
:       iny
        jmp @segment
@within:                            ; product = p - segment * quarter
        tya
        sta lfo_seg,x
        lda quarter                 ; the frames left in the segment
        sec
        sbc product
        sta lfo_left,x
        tya
        lsr a
        bcc :+                      ; a falling segment: a = quarter - that
        lda lfo_left,x
        sta product
:       ; v:r = depth * a by the quarter
        lda product
        beq @zero
        ldy number
        jsr multiply
        lda quarter
        sta divisor
        jsr divide
        lda quotient
        sta lfo_v,x
        lda lfo_seg,x
        lsr a
        lda product                 ; the remainder
        bcs :+
        sec                         ; climbing: less the quarter
        sbc quarter
:       sta lfo_r,x
        rts
@zero:  sta lfo_v,x                 ; a = 0: climbing
        sec
        sbc quarter
        sta lfo_r,x
        rts

; product = product mod (4 * quarter), for the product below 65536.
period_remainder:
        lda quarter                 ; divisor_word = 4 * quarter << 6 at most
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

; Clears X pages and Y bytes from page A on (seq_ptr the pointer, whose
; low byte it leaves 0, as the sequences' reads keep it; A, X and Y lost).
clear_memory:
        sta seq_ptr+1
        sty value
        lda #0
        sta seq_ptr
        tay
        cpx #0
        beq @last
@page:  sta (seq_ptr),y
        iny
        bne @page
        inc seq_ptr+1
        dex
        bne @page
@last:  cpy value
        beq @done
        sta (seq_ptr),y
        iny
        bne @last
@done:  rts
