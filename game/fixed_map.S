/* The fixed-address part of Wigglings: one section, .wgfix, from 0x401000 up to the start
   of .text at 0x7C8000. It holds the game's routines whose addresses and bytes other code
   relies on (entry prologues, call sites, the camera routine, the subject selection loop,
   the texture path and the conversion routine), the garment record method tables, the
   global data words and the dispatch-slot table.

   Rules of this file:
   - Everything is placed with .org at its game address; gaps are filled with 0xCC.
   - The routines reach C++ only through absolute indirect calls via the slot table
     (call [WG_SLOT_ADDR(n)]), never through a relative branch into .text, so their bytes
     are the same in every build.
   - Methods are __thiscall (object in ECX, callee removes the stack arguments); plain
     functions are __cdecl. A slot function is always __cdecl and takes the object first,
     then the routine's arguments in order.
   - Bytes that others compare are written with .byte, so the encoding is exactly the one
     expected (for instance 8B EC for mov ebp,esp). */

#include "game_slots.h"

    .intel_syntax noprefix
    .section .wgfix,"awx"

    .set WGFIX_BASE, 0x401000
    .set WGFIX_END,  0x7C8000

wgfix_start:

/* Place the next byte at game address addr; the gap is filled with int3. */
.macro AT addr
    .org (\addr) - WGFIX_BASE, 0xCC
.endm

/* Inside a routine: the next instruction must start at addr. A shortfall is filled with
   nops, which fall through; an overshoot is an assembly error. */
.macro SITE addr
    .org (\addr) - WGFIX_BASE, 0x90
.endm

/* Inside a routine: jump over a gap so that the code after it starts at addr. */
.macro SKIP_TO addr
    jmp .Lskip\@
    .org (\addr) - WGFIX_BASE, 0xCC
.Lskip\@:
.endm

.macro FRAME                      /* push ebp; mov ebp,esp */
    .byte 0x55, 0x8B, 0xEC
.endm

/* Pushes the routine's own stack arguments n..1 again, for a call that takes them in
   the same order (the frame must be set up). */
.macro PUSH_ARGS n
    .set wg_arg, \n
    .rept \n
    push dword ptr [ebp + 4 + 4 * wg_arg]
    .set wg_arg, wg_arg - 1
    .endr
.endm

.macro RET_ARGS n
    .if \n
    ret 4 * (\n)
    .else
    ret
    .endif
.endm

/* Rest of a method after its prologue: slot(this, arguments...), result in EAX, then the
   callee removes its n stack arguments. */
.macro THIS_FORWARD slot, n
    PUSH_ARGS \n
    push ecx
    call dword ptr ds:WG_SLOT_ADDR(\slot)
    add esp, 4 * ((\n) + 1)
    mov esp, ebp
    pop ebp
    RET_ARGS \n
.endm

/* Rest of a plain function after its prologue: slot(arguments...), caller cleans up. */
.macro CDECL_FORWARD slot, n
    PUSH_ARGS \n
    call dword ptr ds:WG_SLOT_ADDR(\slot)
    .if \n
    add esp, 4 * (\n)
    .endif
    mov esp, ebp
    pop ebp
    ret
.endm

/* A call-site routine: a routine whose only work is the 5-byte call at site, leading to
   target, with its own arguments passed on unchanged. It has the convention of the target
   (ECX and EAX pass through): thiscall removes n arguments, cdecl removes none. */
.macro SITE_ROUTINE name, site, target, n, thiscall
    AT (\site)-3-3*(\n)
    .globl \name
\name:
    FRAME
    PUSH_ARGS \n
    SITE \site
    call \target
    .if \thiscall
    pop ebp
    RET_ARGS \n
    .else
    .if \n
    add esp, 4 * (\n)
    .endif
    pop ebp
    ret
    .endif
.endm

/* ---------------------------------------------------------------------------------------
   Picture memory object methods (thiscall). */

    AT 0x4120A0
mem_size:                         /* int MemObject::Size() */
    .byte 0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC   /* push ebp; mov ebp,esp; push ecx; mov [ebp-4],ecx */
    .byte 0x8B, 0x45, 0xFC                           /* mov eax,[ebp-4] */
    push eax
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_MEM_SIZE)
    add esp, 4
    mov esp, ebp
    pop ebp
    ret

/* int PhotoSave(HGLOBAL photo, const char *file), cdecl. Entry-signature kind 10. */
    AT 0x4768DC
photo_save:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x18         /* push ebp; mov ebp,esp; sub esp,0x18 */
    CDECL_FORWARD WG_SLOT_PHOTO_SAVE, 2

/* void Drawport::Composite(dst, srect*, drect*, key, v1, v2): plain outline composite. */
    AT 0x478F62
composite:
    FRAME
    THIS_FORWARD WG_SLOT_COMPOSITE, 6

/* void Drawport::MaskedComposite(dst, mask, srect*, drect*, mrect*, key, v1, v2). */
    AT 0x4794D4
masked_composite:
    FRAME
    THIS_FORWARD WG_SLOT_MASKED_COMPOSITE, 8

/* int Drawport::XCopyBits(dst, srect*, drect*, mode): the object is the source. Kind 2. */
    AT 0x47A2D8
xcopy_bits:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x64         /* push ebp; mov ebp,esp; sub esp,0x64 */
    THIS_FORWARD WG_SLOT_XCOPY_BITS, 4

/* void Drawport::FillRect(rect*, index). Entry-signature kind 4. */
    AT 0x47AE5D
fill_rect:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x2C         /* push ebp; mov ebp,esp; sub esp,0x2C */
    THIS_FORWARD WG_SLOT_FILL_RECT, 2

/* HGLOBAL Drawport::MakeDib(crop rect*): 8-bit packed DIB of a rectangle. */
    AT 0x47C946
make_dib:
    FRAME
    THIS_FORWARD WG_SLOT_MAKE_DIB, 1

    AT 0x47E897
mem_lock:                         /* void *MemObject::Lock(a, b), called with 0, 0 */
    .byte 0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC
    .byte 0x8B, 0x45, 0xFC                           /* mov eax,[ebp-4] */
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    push eax
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_MEM_LOCK)
    add esp, 12
    mov esp, ebp
    pop ebp
    ret 8

    AT 0x47E916
mem_unlock:                       /* void MemObject::Unlock() */
    .byte 0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC
    .byte 0x8B, 0x45, 0xFC                           /* mov eax,[ebp-4] */
    push eax
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_MEM_UNLOCK)
    add esp, 4
    mov esp, ebp
    pop ebp
    ret

/* ---------------------------------------------------------------------------------------
   Baby renderer: figure methods and the call sites of the clothing and outline passes. */

/* void Figure::BallTexture(block, v1, v2, ball) */
    AT 0x48B33A
ball_texture:
    FRAME
    THIS_FORWARD WG_SLOT_BALL_TEXTURE, 4

/* void Figure::PaintPass(drawport, ball, block, v1, v2) */
    AT 0x48B894
paint_pass:
    FRAME
    THIS_FORWARD WG_SLOT_PAINT_PASS, 5

    /* Limb lines and the body polygon: Figure::Line / Figure::Polygon(drawport, value,
       pose, index, position*), thiscall with 5 arguments. */
    SITE_ROUTINE _wg_site_line_0, 0x48BD02, line, 5, 1
    SITE_ROUTINE _wg_site_line_1, 0x48BD50, line, 5, 1
    SITE_ROUTINE _wg_site_line_2, 0x48BD89, line, 5, 1
    SITE_ROUTINE _wg_site_line_3, 0x48BDC2, line, 5, 1
    SITE_ROUTINE _wg_site_polygon, 0x48BECA, polygon, 5, 1

    /* Outline composites of the scratch drawports onto the stage (object: the source). */
    SITE_ROUTINE _wg_site_outline_0, 0x48C22A, composite, 6, 1
    SITE_ROUTINE _wg_site_outline_1, 0x48C271, masked_composite, 8, 1
    SITE_ROUTINE _wg_site_outline_2, 0x48C319, composite, 6, 1
    SITE_ROUTINE _wg_site_outline_3, 0x48C398, masked_composite, 8, 1

/* void Figure::Prepare(drawport). Entry-signature kind 3 (a frame with a -1 marker). */
    AT 0x48C419
figure_prepare:
    .byte 0x55, 0x8B, 0xEC, 0x6A, 0xFF               /* push ebp; mov ebp,esp; push -1 */
    THIS_FORWARD WG_SLOT_FIGURE_PREPARE, 1

    /* One ball: texture (figure), circle (drawport), paint pass (figure). */
    SITE_ROUTINE _wg_site_ball_texture, 0x48D9C3, ball_texture, 4, 1
    SITE_ROUTINE _wg_site_circle, 0x48D9EB, circle, 1, 1
    SITE_ROUTINE _wg_site_paint, 0x48DA50, paint_pass, 5, 1

    AT 0x4902CE
polygon:
    FRAME
    THIS_FORWARD WG_SLOT_POLYGON, 5

    AT 0x4906FB
line:
    FRAME
    THIS_FORWARD WG_SLOT_LINE, 5

/* int Drawport::Circle(block) */
    AT 0x4A5B8B
circle:
    FRAME
    THIS_FORWARD WG_SLOT_CIRCLE, 1

/* ---------------------------------------------------------------------------------------
   Filmstrips and their copy loops. */

/* void Sprite::Filmstrip(int16 frame, drawport, v1, v2, v3, uint8 flags). Kind 8. */
    AT 0x4ABC89
filmstrip:
    .byte 0x55, 0x8B, 0xEC, 0x81, 0xEC, 0xA4, 0x01, 0x00, 0x00   /* sub esp,0x1A4 */
    THIS_FORWARD WG_SLOT_FILMSTRIP, 6

/* void KeyCopy(src, dst, key, w, h, src_skip, dst_skip, direction), cdecl. Kind 6. */
    AT 0x4AC5D2
key_copy:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08         /* push ebp; mov ebp,esp; sub esp,8 */
    CDECL_FORWARD WG_SLOT_KEY_COPY, 8

/* void PlainCopy(src, dst, w, h, src_skip, dst_skip, direction), cdecl. Kind 7. */
    AT 0x4AC650
plain_copy:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08
    CDECL_FORWARD WG_SLOT_PLAIN_COPY, 7

/* ---------------------------------------------------------------------------------------
   Texture path, every routine with an EBP frame:
     texture load (0x4FABF2) -> picture load 0x4ACAD8 (0x4ACB0C) -> picture convert
     0x4ACD8C (0x4ACE96) -> conversion 0x4AD394.
   All are cdecl functions of (memory object, context). */

    AT 0x4ACAD8
picture_load:
    FRAME
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_PICTURE_OPEN)   /* non-zero: picture is ready */
    add esp, 8
    test eax, eax
    jz .Lpicture_load_end
    SKIP_TO 0x4ACB06
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    SITE 0x4ACB0C
    call picture_convert
    add esp, 8
.Lpicture_load_end:
    pop ebp
    ret

    /* Plain picture load: the same load, reached from another caller. */
    SITE_ROUTINE _wg_plain_picture_load, 0x4ACC10, picture_load, 2, 0

    AT 0x4ACD8C
picture_convert:
    FRAME
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_PICTURE_BUFFER) /* destination pixel buffer */
    add esp, 8
    test eax, eax
    jz .Lpicture_convert_end
    SKIP_TO 0x4ACE92
    push dword ptr [ebp + 0x08]                    /* memory object */
    push eax                                       /* destination */
    SITE 0x4ACE96
    call convert
    add esp, 8
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_PICTURE_DONE)
    add esp, 8
.Lpicture_convert_end:
    pop ebp
    ret

/* void Convert(destination, memory object), cdecl: the picture's pixels as indices of the
   live palette. 807 bytes, padded with int3, whose digest identifies this build. */
    AT 0x4AD394
convert:
    FRAME
    push dword ptr [ebp + 0x0C]
    push dword ptr [ebp + 0x08]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_CONVERT)
    add esp, 8
    pop ebp
    ret
    AT 0x4AD394+807
convert_end:

/* ---------------------------------------------------------------------------------------
   Stage, camera and background restores. */

    /* Background restores: Drawport::XCopyBits calls from the stage background and from
       the saved-area background; their return addresses are 0x4F5772 and 0x4F58A2. */
    SITE_ROUTINE _wg_site_background_stage, 0x4F576D, xcopy_bits, 4, 1
    SITE_ROUTINE _wg_site_background_saved, 0x4F589D, xcopy_bits, 4, 1

/* HGLOBAL Camera::Draw(a1, rect*, background flag*). Entry-signature kind 9.
   Frame: [ebp-4] camera, [ebp-8] subject counter, [ebp-0xC] crop drawport,
   [ebp-0x10] photo handle, [ebp-0x24] crop rectangle (16 bytes). */
    AT 0x4F66FB
camera_draw:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x14         /* push ebp; mov ebp,esp; sub esp,0x14 */
    sub esp, 0x18
    mov [ebp - 0x04], ecx
    mov dword ptr [ebp - 0x08], 0
    mov dword ptr [ebp - 0x0C], 0
    mov dword ptr [ebp - 0x10], 0
    lea eax, [ebp - 0x24]
    push eax
    lea eax, [ebp - 0x0C]
    push eax
    PUSH_ARGS 3
    push ecx
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_CAMERA_BEGIN)   /* (camera, a1, a2, a3, &port, &rect) */
    add esp, 0x18
    test eax, eax
    jz .Lcamera_finish
    SKIP_TO 0x4F67A1
.Lcamera_next:                    /* sprite record: {sprite, b1, b2, drawport, b4} or 0 */
    push dword ptr [ebp - 0x08]
    push dword ptr [ebp - 0x04]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_CAMERA_SPRITE)
    add esp, 8
    test eax, eax
    jz .Lcamera_bitmap
    push dword ptr [eax + 0x10]
    push dword ptr [eax + 0x0C]
    push dword ptr [eax + 0x08]
    push dword ptr [eax + 0x04]
    mov ecx, [eax]
    mov edx, [ecx]
    SITE 0x4F67C4
    .byte 0xFF, 0x92, 0x84, 0x00, 0x00, 0x00         /* call [edx+0x84]: sprite draw */
    .byte 0xFF, 0x45, 0xF8                           /* inc dword [ebp-8] */
    jmp .Lcamera_next
.Lcamera_bitmap:
    .byte 0x8D, 0x45, 0xDC                           /* lea eax,[ebp-0x24] */
    push eax
    .byte 0x8B, 0x4D, 0xF4                           /* mov ecx,[ebp-0xC] */
    SITE 0x4F67D6
    call make_dib
    mov [ebp - 0x10], eax
.Lcamera_finish:
    push dword ptr [ebp - 0x10]
    push dword ptr [ebp - 0x04]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_CAMERA_FINISH)  /* (camera, handle) -> result */
    add esp, 8
    mov esp, ebp
    pop ebp
    ret 0x0C

/* void Stage::DrawActor(sprite, drawport, v). Entry-signature kind 1. */
    AT 0x4F7687
stage_draw:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x78         /* push ebp; mov ebp,esp; sub esp,0x78 */
    THIS_FORWARD WG_SLOT_STAGE_DRAW, 3

    /* Texture load, and below it the first caller of the picture load. */
    SITE_ROUTINE _wg_texture_load, 0x4FABF2, picture_load, 2, 0

/* ---------------------------------------------------------------------------------------
   void Camera::SelectNext(): moves the camera's current subject (game object +0x5E4) to
   the next candidate. Frame: [ebp-4] camera; from [ebp-0x154] the selection block that the
   prepare slot fills: -0x154 candidate count, -0x14C four candidate indices, -0x13C
   address of the subject table, -0x138 subject count, -0x120 loop counter; -0x1E8 and
   -0x1EC are the loop's temporaries. */
    AT 0x505960
select_next:
    FRAME
    sub esp, 0x1F0
    mov [ebp - 0x04], ecx
    lea eax, [ebp - 0x154]
    push eax
    push ecx
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_SELECT_PREPARE) /* zero: nothing to select */
    add esp, 8
    test eax, eax
    jz .Lselect_done
    SKIP_TO 0x505996
    .globl _wg_select_loop
_wg_select_loop:
    .byte 0xC7,0x85,0xE0,0xFE,0xFF,0xFF,0x00,0x00,0x00,0x00,0xEB,0x0F,0x8B,0x95,0xE0,0xFE
    .byte 0xFF,0xFF,0x83,0xC2,0x01,0x89,0x95,0xE0,0xFE,0xFF,0xFF,0x8B,0x85,0xC8,0xFE,0xFF
    .byte 0xFF,0x89,0x85,0x18,0xFE,0xFF,0xFF,0x8B,0x8D,0xE0,0xFE,0xFF,0xFF,0x3B,0x8D,0x18
    .byte 0xFE,0xFF,0xFF,0x7D,0x28,0x8B,0x95,0xE0,0xFE,0xFF,0xFF,0x8B,0x84,0x95,0xB4,0xFE
    .byte 0xFF,0xFF,0x8B,0x8D,0xC4,0xFE,0xFF,0xFF,0x8B,0x15,0x58,0x48,0x7C,0x00,0x8B,0x04
    .byte 0x81,0x3B,0x82,0xE4,0x05,0x00,0x00,0x75,0x02,0xEB,0x02,0xEB,0xAF,0x8B,0x8D,0xE0
    .byte 0xFE,0xFF,0xFF,0x83,0xC1,0x01,0x89,0x8D,0xE0,0xFE,0xFF,0xFF,0x8B,0x95,0xC8,0xFE
    .byte 0xFF,0xFF,0x89,0x95,0x14,0xFE,0xFF,0xFF,0x8B,0x85,0xE0,0xFE,0xFF,0xFF,0x3B,0x85
    .byte 0x14,0xFE,0xFF,0xFF,0x7C,0x0A,0xC7,0x85,0xE0,0xFE,0xFF,0xFF,0x00,0x00,0x00,0x00
    .byte 0x8B,0x8D,0xE0,0xFE,0xFF,0xFF,0x8B,0x94,0x8D,0xB4,0xFE,0xFF,0xFF,0xA1,0x58,0x48
    .byte 0x7C,0x00,0x8B,0x8D,0xC4,0xFE,0xFF,0xFF,0x8B,0x14,0x91,0x89,0x90,0xE4,0x05,0x00
    .byte 0x00
    SITE 0x505996+177           /* the loop ends here; its exit jumps to this byte */
.Lselect_done:
    lea eax, [ebp - 0x154]
    push eax
    push dword ptr [ebp - 0x04]
    call dword ptr ds:WG_SLOT_ADDR(WG_SLOT_SELECT_DONE)
    add esp, 8
    mov esp, ebp
    pop ebp
    ret

/* int BabySprite::Draw(a1, a2, drawport, a4). Entry-signature kind 5. */
    AT 0x5887A0
baby_draw:
    .byte 0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC   /* push ebp; mov ebp,esp; push ecx; mov [ebp-4],ecx */
    THIS_FORWARD WG_SLOT_BABY_DRAW, 4

    /* The game's own filmstrip call whose return address is 0x62EA74. */
    SITE_ROUTINE _wg_site_filmstrip, 0x62EA6F, filmstrip, 6, 1

/* ---------------------------------------------------------------------------------------
   Garment records: the first word of a record is its class's method table, 0x6C9DA4 for a
   flat record and 0x6C9DC4 for an AddBall record. Entry 0: Release(flags), thiscall. */

    AT 0x6C9D40
flat_release:
    FRAME
    THIS_FORWARD WG_SLOT_FLAT_RELEASE, 1

    AT 0x6C9D60
addball_release:
    FRAME
    THIS_FORWARD WG_SLOT_ADDBALL_RELEASE, 1

    AT 0x6C9DA4
    .globl _wg_flat_record_class
_wg_flat_record_class:
    .long 0x6C9D40, 0

    AT 0x6C9DC4
    .globl _wg_addball_record_class
_wg_addball_record_class:
    .long 0x6C9D60, 0

/* ---------------------------------------------------------------------------------------
   Global data words. */

    AT 0x7BE8C0
    .globl _wg_screen_dc
_wg_screen_dc:                    /* HDC the game draws the screen to */
    .long 0

    AT 0x7BE940
    .globl _wg_live_palette
_wg_live_palette:                 /* 256 entries: blue, green, red, 0 */
    .fill 256, 4, 0

    AT 0x7BF208
    .globl _wg_screen_drawport
_wg_screen_drawport:              /* the screen drawport, or 0 */
    .long 0

    AT 0x7C4858
    .globl _wg_game_object
_wg_game_object:                  /* the game object (+0x5AC display depth, +0x5E4 subject) */
    .long 0

    AT WG_SLOT_TABLE
    .globl _wg_slots
_wg_slots:
    .fill WG_SLOT_COUNT, 4, 0

    AT WGFIX_END
wgfix_end:

