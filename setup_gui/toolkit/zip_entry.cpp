// Archive bytes are outside input (USB sticks): the reader sees them only through the
// bounded memory stream below, entry sizes are capped, and an extracted entry must match
// its stated size and CRC.
#include "toolkit/zip_entry.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "toolkit/host_services.h"

#if defined(FW_HAVE_MINIZIP)
#include <minizip/unzip.h>
#endif

namespace setup_gui {

#if defined(FW_HAVE_MINIZIP)

namespace {

// The archive as a read-only stream.
struct ZIP_MEMORY_STREAM {
  const UINT8 *Data;
  UINT64 Size;
  // Stays within Size: the seek checks its target and the read advances by no more than is left,
  // which keeps the subtraction in StreamRead from wrapping.
  UINT64 Position;
};

// The descriptor passed as opaque is itself the stream handle, so nothing is allocated here and
// StreamClose has nothing to free.
voidpf ZCALLBACK StreamOpen(voidpf Opaque, const void *, int) {
  ((ZIP_MEMORY_STREAM *)Opaque)->Position = 0;
  return Opaque;
}

uLong ZCALLBACK StreamRead(voidpf, voidpf Stream, void *Buffer, uLong Length) {
  ZIP_MEMORY_STREAM *Memory = (ZIP_MEMORY_STREAM *)Stream;
  UINT64 Left = Memory->Size - Memory->Position;
  // With Size 100 and Position 90 a request for 64 bytes gives 10, and the next one gives 0.
  UINT64 Count = Length < Left ? Length : Left;
  CopyMem(Buffer, Memory->Data + Memory->Position, (UINTN)Count);
  Memory->Position += Count;
  return (uLong)Count;
}

uLong ZCALLBACK StreamWrite(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T ZCALLBACK StreamTell(voidpf, voidpf Stream) { return ((ZIP_MEMORY_STREAM *)Stream)->Position; }

long ZCALLBACK StreamSeek(voidpf, voidpf Stream, ZPOS64_T Offset, int Origin) {
  ZIP_MEMORY_STREAM *Memory = (ZIP_MEMORY_STREAM *)Stream;
  UINT64 Base;
  switch (Origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      Base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      Base = Memory->Position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      Base = Memory->Size;
      break;
    default:
      return -1;
  }
  // Offset is unsigned, so a seek only goes forward from its base. The test subtracts instead of
  // adding because Base + Offset could wrap. With Size 100 and Base 60, offset 40 lands on the end
  // and 41 is refused.
  if (Offset > Memory->Size || Base > Memory->Size - Offset) {
    return -1;
  }
  Memory->Position = Base + Offset;
  return 0;
}

int ZCALLBACK StreamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf) { return 0; }

// Whether the engine refuses an entry of this size; an absent engine refuses nothing.
BOOLEAN EngineRefuses(UINT64 UncompressedSize) {
  if (gHostServices == NULL || gHostServices->HostGetValue == NULL) {
    return FALSE;
  }
  return gHostServices->HostGetValue(SETUP_VALUE_ZIP_ENTRY_REFUSED, (UINTN)UncompressedSize) != 0;
}

// Inflates the current entry into Buffer (exactly Size bytes, CRC checked).
BOOLEAN ExtractCurrent(unzFile Reader, UINT8 *Buffer, UINT64 Size) {
  if (unzOpenCurrentFile(Reader) != UNZ_OK) {
    return FALSE;
  }
  UINT64 Done = 0;
  BOOLEAN Good = TRUE;
  while (Done < Size) {
    // Chunks of at most 64 KiB keep the length within unsigned; 0x20001 bytes take at least three
    // reads.
    UINT64 Chunk = Size - Done < 0x10000 ? Size - Done : 0x10000;
    int Read = unzReadCurrentFile(Reader, Buffer + Done, (unsigned)Chunk);
    // Zero here means the data ended before Size bytes came; a negative value is a read or inflate
    // error.
    if (Read <= 0) {
      Good = FALSE;
      break;
    }
    Done += (UINT64)Read;
  }
  UINT8 Extra;
  if (Good && unzReadCurrentFile(Reader, &Extra, 1) != 0) {
    Good = FALSE;  // more data than the header says
  }
  // Only a whole read has its CRC checked by the close.
  if (unzCloseCurrentFile(Reader) != UNZ_OK) {
    Good = FALSE;
  }
  return Good;
}

}  // namespace

EFI_STATUS EFIAPI ExtractZipEntry(const VOID *Zip, UINTN ZipSize, VOID **Data, UINTN *Size) {
  if (Zip == NULL || ZipSize == 0) {
    DEBUG((DEBUG_ERROR, "ZIP: no archive to read\n"));
    return EFI_INVALID_PARAMETER;
  }
  // The reader works on this local through the opaque pointer, so it must be closed before the
  // function returns.
  ZIP_MEMORY_STREAM Memory = {(const UINT8 *)Zip, ZipSize, 0};
  zlib_filefunc64_def Functions = {};
  Functions.zopen64_file = StreamOpen;
  Functions.zread_file = StreamRead;
  Functions.zwrite_file = StreamWrite;
  Functions.ztell64_file = StreamTell;
  Functions.zseek64_file = StreamSeek;
  Functions.zclose_file = StreamClose;
  Functions.zerror_file = StreamError;
  Functions.opaque = &Memory;
  unzFile Reader = unzOpen2_64("archive", &Functions);
  if (Reader == NULL) {
    DEBUG((DEBUG_ERROR, "ZIP: %lx bytes hold no archive directory\n", (UINT64)ZipSize));
    return EFI_VOLUME_CORRUPTED;  // no end-of-archive record or central directory
  }
  unz_global_info64 Global;
  // Holds the latest failure while the walk goes on. Folders and refused entries leave it as it
  // is, and an accepted entry replaces it with success.
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (unzGetGlobalInfo64(Reader, &Global) != UNZ_OK || Global.number_entry == 0 ||
      unzGoToFirstFile(Reader) != UNZ_OK) {
    DEBUG((DEBUG_ERROR, "ZIP: archive directory unreadable or empty\n"));
    Status = EFI_VOLUME_CORRUPTED;
  } else {
    for (UINTN Entry = 0; Entry < GUI_ZIP_ENTRIES_MAX; Entry++) {
      unz_file_info64 Info;
      char Name[256];
      BOOLEAN Taken = FALSE;
      if (unzGetCurrentFileInfo64(Reader, &Info, Name, sizeof(Name), NULL, 0, NULL, 0) != UNZ_OK ||
          Info.uncompressed_size > GUI_ZIP_ENTRY_MAX) {
        DEBUG((DEBUG_ERROR, "ZIP: entry %d unreadable or too large, skipped\n", (UINT32)Entry));
        Status = EFI_COMPROMISED_DATA;
      } else if (Info.size_filename > 0 && Info.size_filename < sizeof(Name) &&
                 Name[Info.size_filename - 1] == '/') {
        // a folder
      } else if (!EngineRefuses(Info.uncompressed_size)) {
        // Nothing is inflated for a size query, so the size reported is the one the directory
        // states, without a CRC check.
        if (Data == NULL) {
          if (Size != NULL) {
            *Size = (UINTN)Info.uncompressed_size;
          }
          Taken = TRUE;
        } else {
          // An empty entry still gets one byte, so that success comes with a real allocation to
          // free.
          UINT8 *Buffer = (UINT8 *)AllocatePool(Info.uncompressed_size == 0 ? 1 : (UINTN)Info.uncompressed_size);
          if (Buffer == NULL) {
            DEBUG((DEBUG_ERROR, "ZIP: no memory for entry %d (%lx bytes)\n", (UINT32)Entry,
                   (UINT64)Info.uncompressed_size));
            Status = EFI_OUT_OF_RESOURCES;
          } else if (ExtractCurrent(Reader, Buffer, Info.uncompressed_size)) {
            *Data = Buffer;
            if (Size != NULL) {
              *Size = (UINTN)Info.uncompressed_size;
            }
            Taken = TRUE;
          } else {
            DEBUG((DEBUG_ERROR, "ZIP: entry %d does not match its size or CRC\n", (UINT32)Entry));
            // The buffer belongs to this function until *Data takes it, so a failed extraction
            // frees it before the walk moves to the next entry.
            FreePool(Buffer);
            Status = EFI_ACCESS_DENIED;
          }
        }
      }
      if (Taken) {
        Status = EFI_SUCCESS;
        break;
      }
      if (unzGoToNextFile(Reader) != UNZ_OK) {
        break;
      }
    }
  }
  if (unzClose(Reader) != UNZ_OK) {
    DEBUG((DEBUG_ERROR, "ZIP: archive reader not closed cleanly\n"));

    // A failed close turns success into EFI_ABORTED, and the buffer is taken back so that the
    // caller is not left owning it.
    if (Status == EFI_SUCCESS && Data != NULL && *Data != NULL) {
      FreePool(*Data);
      *Data = NULL;
    }
    return EFI_ABORTED;
  }
  return Status;
}

#else

EFI_STATUS EFIAPI ExtractZipEntry(const VOID *Zip, UINTN ZipSize, VOID **, UINTN *) {
  return Zip == NULL || ZipSize == 0 ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

#endif

}  // namespace setup_gui
