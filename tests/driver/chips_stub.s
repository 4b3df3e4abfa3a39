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
        CHANNEL_FRAME_STORAGE

.segment "CODE"
map_bank:
        rts
