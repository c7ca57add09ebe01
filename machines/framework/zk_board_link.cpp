#include "machines/framework/zk_board_link.h"

namespace {
ZK_BoardLink board_link;
}

void ZK_SetBoardLink(const ZK_BoardLink& link) { board_link = link; }

const ZK_BoardLink& ZK_GetBoardLink() { return board_link; }
