# One-file images: a shared object that is a program as well (see docs/images.md).
