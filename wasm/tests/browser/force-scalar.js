// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Added to a worklet's scope before roduvivir32-worklet.js: the package then
// runs its scalar module there.
globalThis.RODUVIVIR32_SCALAR = true;
