/* The records that a host and the library exchange while a session runs. */
#ifndef TRELVIDEO_RECORDS_H
#define TRELVIDEO_RECORDS_H

#include <stdint.h>

/* Kinds of user data. */
#define TREL_USER_DATA_REGISTERED 1   /* user data registered by ITU-T T.35 */
#define TREL_USER_DATA_UNREGISTERED 2 /* unregistered user data; the first 16 bytes are its UUID */

/* States of a UserDataItem. */
#define TREL_ITEM_IDLE 0
#define TREL_ITEM_PENDING 1
#define TREL_ITEM_WRITTEN 2

typedef struct UserDataItem {
    int32_t kind;
    int32_t size;
    const void* data;
    int32_t state;
} UserDataItem;

typedef struct UserDataBlock {
    int32_t kind;
    int32_t size;
    const void* data;
} UserDataBlock;

typedef struct PreviewDescriptor PreviewDescriptor;

#endif
