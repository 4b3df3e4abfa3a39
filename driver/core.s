; The track player: INIT and PLAY of the sound driver. Each frame it runs
; every track of the song through its byte-code and leaves the track's
; channel frame (interface.inc) for chip_update.
.include "interface.inc"

.export core_stub                   ; the track player is not written yet
core_stub = 1

.segment "HEADER"
        .res SONG_HEADER_SIZE       ; filled by the image builder

.segment "ZEROPAGE"
write_address:  .res 2

.segment "BSS"
cf_flags:       .res TRACKS
cf_flags2:      .res TRACKS
cf_note:        .res TRACKS
cf_arp:         .res TRACKS
cf_raw_lo:      .res TRACKS
cf_raw_hi:      .res TRACKS
cf_offset_lo:   .res TRACKS
cf_offset_hi:   .res TRACKS
cf_volume:      .res TRACKS
cf_hw_env:      .res TRACKS
cf_tone:        .res TRACKS
cf_mode:        .res TRACKS
cf_sweep:       .res TRACKS
cf_effect:      .res TRACKS
cf_driver_m:    .res TRACKS
cf_driver_w:    .res TRACKS
cf_since_lo:    .res TRACKS
cf_since_hi:    .res TRACKS
started:        .res 1              ; non-zero once the first PLAY has run
window_bank:    .res 1              ; the 8 KB bank in the $A000 window

.segment "CODE"
velmoc_init:
        lda #0
        sta started
        lda #1
        sta window_bank
        rts

velmoc_play:
        lda started
        bne @tracks
        inc started
        jsr chip_start_up
@tracks:
        ldx #0
@track:
        lda SONG_HEADER + HDR_TRACK_BANK,x
        cmp #$ff
        beq @next
        jsr chip_update
@next:
        inx
        cpx #TRACKS
        bne @track
        rts

map_bank:
        rts
