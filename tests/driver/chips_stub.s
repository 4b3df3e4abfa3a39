; What the chip writers' test puts in place of the track player: the channel
; frame arrays, which the test fills for each track, the write address, and
; a map_bank that maps nothing (the test's memory holds every table at once).
.include "interface.inc"

.exportzp write_address
.export cf_flags, cf_flags2, cf_note, cf_arp, cf_raw_lo, cf_raw_hi
.export cf_offset_lo, cf_offset_hi, cf_volume, cf_hw_env, cf_tone, cf_mode
.export cf_sweep, cf_effect, cf_driver_m, cf_driver_w, cf_since_lo, cf_since_hi
.export map_bank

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

.segment "CODE"
map_bank:
        rts
