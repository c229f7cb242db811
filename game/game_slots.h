/* Dispatch slots of the fixed-address code. Every routine in fixed_map.S that needs C++
   reaches it with an absolute indirect call through one of these 32-bit slots, so the
   routine bytes never depend on where the linker put the C++ code. The game fills the
   table at start (wg_install_dispatch); tests may replace single slots.
   Plain #defines only: this header is included by the assembly too. */
#ifndef WG_GAME_SLOTS_H
#define WG_GAME_SLOTS_H

#define WG_SLOT_TABLE 0x7C6000
#define WG_SLOT_COUNT 64
#define WG_SLOT_ADDR(n) (WG_SLOT_TABLE + 4 * (n))

/* Entry-signature routines. */
#define WG_SLOT_STAGE_DRAW        0   /* 0x4F7687 stage draw */
#define WG_SLOT_XCOPY_BITS        1   /* 0x47A2D8 XCopyBits */
#define WG_SLOT_FIGURE_PREPARE    2   /* 0x48C419 figure preparation */
#define WG_SLOT_FILL_RECT         3   /* 0x47AE5D drawport rectangle fill */
#define WG_SLOT_BABY_DRAW         4   /* 0x5887A0 BabySprite::Draw */
#define WG_SLOT_KEY_COPY          5   /* 0x4AC5D2 key-colour copy loop */
#define WG_SLOT_PLAIN_COPY        6   /* 0x4AC650 plain copy loop */
#define WG_SLOT_FILMSTRIP         7   /* 0x4ABC89 filmstrip routine */
#define WG_SLOT_CAMERA_BEGIN      8   /* 0x4F66FB camera draw: set-up */
#define WG_SLOT_CAMERA_SPRITE     9   /* 0x4F66FB camera draw: next subject sprite */
#define WG_SLOT_CAMERA_FINISH     10  /* 0x4F66FB camera draw: result */
#define WG_SLOT_PHOTO_SAVE        11  /* 0x4768DC photo save */

/* Routines behind call sites. */
#define WG_SLOT_MAKE_DIB          12  /* 0x47C946 drawport rectangle to 8-bit DIB */
#define WG_SLOT_BALL_TEXTURE      13  /* 0x48B33A ball texture */
#define WG_SLOT_PAINT_PASS        14  /* 0x48B894 paint pass */
#define WG_SLOT_LINE              15  /* 0x4906FB line */
#define WG_SLOT_POLYGON           16  /* 0x4902CE polygon */
#define WG_SLOT_CIRCLE            17  /* 0x4A5B8B circle */
#define WG_SLOT_COMPOSITE         18  /* 0x478F62 plain composite */
#define WG_SLOT_MASKED_COMPOSITE  19  /* 0x4794D4 masked composite */

/* Picture memory objects and the texture path. */
#define WG_SLOT_MEM_SIZE          20  /* 0x4120A0 data size */
#define WG_SLOT_MEM_LOCK          21  /* 0x47E897 data address */
#define WG_SLOT_MEM_UNLOCK        22  /* 0x47E916 done with the address */
#define WG_SLOT_PICTURE_OPEN      23  /* 0x4ACAD8 picture load: read the picture */
#define WG_SLOT_PICTURE_BUFFER    24  /* 0x4ACD8C picture convert: destination buffer */
#define WG_SLOT_PICTURE_DONE      25  /* 0x4ACD8C picture convert: after the conversion */
#define WG_SLOT_CONVERT           26  /* 0x4AD394 conversion to screen indices */

/* Camera subject selection (routine around the 177-byte loop at 0x505996). */
#define WG_SLOT_SELECT_PREPARE    27
#define WG_SLOT_SELECT_DONE       28

/* Garment record classes (method tables at 0x6C9DA4 and 0x6C9DC4). */
#define WG_SLOT_FLAT_RELEASE      29
#define WG_SLOT_ADDBALL_RELEASE   30

#define WG_SLOTS_USED             31

#endif
