// The record file: the whole record book as 150 CP932 text lines, five per slot.
#pragma once
