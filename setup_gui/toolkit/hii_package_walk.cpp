// Outside input: the package lists that plug-ins and images carry. Only ListSize is
// trusted: the list's own length is capped by it, every package header, package and block
// must fit the bytes left before it is read, ids at or above ImageCount are not stored,
// and a string must end inside its package. Nothing here writes the list.
#include "toolkit/hii_package_walk.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "uefi/hii.h"

namespace setup_gui {
namespace {

constexpr UINTN LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN PACKAGE_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINTN IMAGE_BLOCKS_OFFSET = sizeof(EFI_HII_IMAGE_PACKAGE_HDR);
constexpr UINTN STRING_LANGUAGE_OFFSET = sizeof(EFI_HII_STRING_PACKAGE_HDR);

// The package at Offset, or FALSE when its header or length does not fit the list.
BOOLEAN NextPackage(const UINT8 *List, UINTN End, UINTN Offset, UINT8 *Type, UINTN *Length) {
  if (Offset > End || End - Offset < PACKAGE_HEADER_SIZE) {
    return FALSE;
  }
  UINT32 Header = ReadUnaligned32(List + Offset);
  *Type = (UINT8)(Header >> 24);
  *Length = Header & 0xFFFFFF;
  if (*Type == EFI_HII_PACKAGE_END) {
    return TRUE;
  }
  // A zero or short length would never advance; a long one runs past the list.
  return *Length >= PACKAGE_HEADER_SIZE && *Length <= End - Offset;
}

// One image package's blocks; FALSE when the package is damaged.
BOOLEAN WalkImageBlocks(const UINT8 *Block, const UINT8 *End, GUI_IMAGE *Images,
                        UINT32 ImageCount, GUI_IMAGE_BLOCK_DECODER Decode, VOID *Context,
                        EFI_STATUS *DecodeStatus) {
  UINT64 Id = 1;
  while (Block < End) {
    UINTN Left = (UINTN)(End - Block);
    UINT8 Type = Block[0];
    switch (Type) {
      case EFI_HII_IIBT_END:
        return TRUE;
      case EFI_HII_IIBT_IMAGE_JPEG:
      case EFI_HII_IIBT_IMAGE_PNG: {
        if (Left < 5) {
          return FALSE;
        }
        UINT32 Size = ReadUnaligned32(Block + 1);
        if (Size > Left - 5) {
          return FALSE;
        }
        if (Id < ImageCount && Decode != NULL) {
          *DecodeStatus = Decode(Type, Size, Block + 5, &Images[Id], Context);
        }
        Id++;
        Block += 5 + (UINTN)Size;
        break;
      }
      case EFI_HII_IIBT_DUPLICATE:
        if (Left < 3) {
          return FALSE;
        }
        if (Id < ImageCount) {
          Images[Id].Width = 0;
          Images[Id].ColumnSplits = ReadUnaligned16(Block + 1);
        }
        Id++;
        Block += 3;
        break;
      case EFI_HII_IIBT_SKIP2:
        if (Left < 3) {
          return FALSE;
        }
        Id += ReadUnaligned16(Block + 1);
        Block += 3;
        break;
      case EFI_HII_IIBT_SKIP1:
        if (Left < 2) {
          return FALSE;
        }
        Id += Block[1];
        Block += 2;
        break;
      case EFI_HII_IIBT_EXT1:
      case EFI_HII_IIBT_EXT2:
      case EFI_HII_IIBT_EXT4: {
        // Type, second type, then the whole block's length in 8, 16 or 32 bits.
        UINTN Header = Type == EFI_HII_IIBT_EXT1 ? 3 : Type == EFI_HII_IIBT_EXT2 ? 4 : 6;
        if (Left < Header) {
          return FALSE;
        }
        UINT64 Length = Type == EFI_HII_IIBT_EXT1   ? Block[2]
                        : Type == EFI_HII_IIBT_EXT2 ? ReadUnaligned16(Block + 2)
                                                    : ReadUnaligned32(Block + 2);
        if (Length < Header || Length > Left) {
          return FALSE;
        }
        Block += Length;
        break;
      }
      default:
        return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

UINTN PackageListLength(const VOID *List, UINTN ListSize) {
  if (List == NULL || ListSize < LIST_HEADER_SIZE) {
    return 0;
  }
  UINT32 Length = ReadUnaligned32((const UINT8 *)List + 16);
  if (Length < LIST_HEADER_SIZE) {
    return 0;
  }
  return Length < ListSize ? Length : ListSize;
}

EFI_STATUS WalkImagePackages(const VOID *List, UINTN ListSize, GUI_IMAGE *Images,
                             UINT32 ImageCount, GUI_IMAGE_BLOCK_DECODER Decode, VOID *Context) {
  if (List == NULL) {
    DEBUG((DEBUG_ERROR, "HiiWalk: no package list to walk for images\n"));
    return EFI_INVALID_PARAMETER;
  }
  if (Images == NULL) {
    ImageCount = 0;
  }
  const UINT8 *Bytes = (const UINT8 *)List;
  UINTN End = PackageListLength(List, ListSize);
  if (End == 0) {
    DEBUG((DEBUG_ERROR, "HiiWalk: package list of %lx bytes has no valid header\n", (UINT64)ListSize));
    return EFI_VOLUME_CORRUPTED;
  }
  EFI_STATUS DecodeStatus = EFI_SUCCESS;
  BOOLEAN Corrupted = FALSE;
  UINTN Offset = LIST_HEADER_SIZE;
  for (;;) {
    UINT8 Type;
    UINTN Length;
    if (!NextPackage(Bytes, End, Offset, &Type, &Length)) {
      // A list without its END package ends where its bytes end.
      if (Offset != End) {
        DEBUG((DEBUG_ERROR, "HiiWalk: package at %lx does not fit the list\n", (UINT64)Offset));
        Corrupted = TRUE;
      }
      break;
    }
    if (Type == EFI_HII_PACKAGE_END) {
      break;
    }
    if (Type == EFI_HII_PACKAGE_IMAGES) {
      if (Length < IMAGE_BLOCKS_OFFSET ||
          !WalkImageBlocks(Bytes + Offset + IMAGE_BLOCKS_OFFSET, Bytes + Offset + Length, Images,
                           ImageCount, Decode, Context, &DecodeStatus)) {
        DEBUG((DEBUG_ERROR, "HiiWalk: image package at %lx damaged\n", (UINT64)Offset));
        Corrupted = TRUE;
      }
    }
    Offset += Length;
  }
  return Corrupted ? EFI_VOLUME_CORRUPTED : DecodeStatus;
}

EFI_STATUS WalkStringPackage(const VOID *List, UINTN ListSize, const CHAR8 *Language,
                             GUI_STRING_BLOCK_VISITOR Visit, VOID *Context) {
  if (List == NULL || Language == NULL || Visit == NULL) {
    DEBUG((DEBUG_ERROR, "HiiWalk: string walk without a list, language or visitor\n"));
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *Bytes = (const UINT8 *)List;
  UINTN End = PackageListLength(List, ListSize);
  if (End == 0) {
    DEBUG((DEBUG_ERROR, "HiiWalk: package list of %lx bytes has no valid header\n", (UINT64)ListSize));
    return EFI_VOLUME_CORRUPTED;
  }
  UINTN Offset = LIST_HEADER_SIZE;
  for (;;) {
    UINT8 Type;
    UINTN Length;
    if (!NextPackage(Bytes, End, Offset, &Type, &Length)) {
      if (Offset != End) {
        DEBUG((DEBUG_ERROR, "HiiWalk: package at %lx does not fit the list\n", (UINT64)Offset));
        return EFI_VOLUME_CORRUPTED;
      }
      return EFI_NOT_FOUND;
    }
    if (Type == EFI_HII_PACKAGE_END) {
      return EFI_NOT_FOUND;
    }
    const UINT8 *Package = Bytes + Offset;
    if (Type == EFI_HII_PACKAGE_STRINGS && Length > STRING_LANGUAGE_OFFSET) {
      // The language tag must end inside the package.
      const CHAR8 *Tag = (const CHAR8 *)(Package + STRING_LANGUAGE_OFFSET);
      UINTN TagRoom = Length - STRING_LANGUAGE_OFFSET;
      UINTN Wanted = 0;
      while (Language[Wanted] != 0) {
        Wanted++;
      }
      if (Wanted < TagRoom && CompareMem(Tag, Language, Wanted + 1) == 0) {
        UINT32 InfoOffset = ReadUnaligned32(Package + 8);
        if (InfoOffset < STRING_LANGUAGE_OFFSET || InfoOffset > Length) {
          DEBUG((DEBUG_ERROR, "HiiWalk: string package at %lx has its blocks outside it\n", (UINT64)Offset));
          return EFI_VOLUME_CORRUPTED;
        }
        const UINT8 *Block = Package + InfoOffset;
        const UINT8 *PackageEnd = Package + Length;
        UINT64 Id = 1;
        while (Block < PackageEnd) {
          UINTN Left = (UINTN)(PackageEnd - Block);
          if (Block[0] == EFI_HII_SIBT_STRING_UCS2) {
            const UINT8 *Text = Block + 1;
            UINTN Chars = 0;
            for (;;) {
              if ((UINTN)(Text - Block) + 2 * Chars + 2 > Left) {
                DEBUG((DEBUG_ERROR, "HiiWalk: string %ld has no terminator inside its package\n", Id));
                return EFI_VOLUME_CORRUPTED;  // no terminator inside the package
              }
              if (ReadUnaligned16(Text + 2 * Chars) == 0) {
                break;
              }
              Chars++;
            }
            if (Id <= 0xFFFFFFFF) {
              Visit(Context, (UINT32)Id, Text, Chars);
            }
            Id++;
            Block = Text + 2 * Chars + 2;
          } else if (Block[0] == EFI_HII_SIBT_SKIP2) {
            if (Left < 3) {
              DEBUG((DEBUG_ERROR, "HiiWalk: string skip block cut short\n"));
              return EFI_VOLUME_CORRUPTED;
            }
            Id += ReadUnaligned16(Block + 1);
            Block += 3;
          } else {
            // END, and every block type this table does not read, ends the package.
            break;
          }
        }
        return EFI_SUCCESS;
      }
    }
    Offset += Length;
  }
}

}  // namespace setup_gui
