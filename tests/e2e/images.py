# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""Screenshots and the pictures they are held against, read, cut, scaled and compared in the
harness's own process (NumPy, Pillow): one process per picture would cost seconds each on a
busy machine. Images are arrays of rows of pixels; RGB values run from 0 to 1 in float arrays
and from 0 to 255 in the 8-bit ones that are read and written."""

try:
    import numpy as np
    from PIL import Image
except ImportError as missing:
    raise SystemExit(f"{missing.name} is missing, so no screenshot can be read or compared "
                     "(tools/install-deps test installs python3-numpy and python3-pil)") from None

# Grey from RGB as a screen shows it: Rec. 709's weights on the values as they are.
GREY = np.array([0.212656, 0.715158, 0.072186])
# A Gaussian of one pixel's standard deviation, out to where it no longer weighs anything an
# 8-bit value could show.
BLUR_RADIUS = 4


def from_x(image, width, height):
    """An X server's image in its 32-bit ZPixmap form (blue, green, red, padding) as 8-bit RGB."""
    data = np.frombuffer(image.data, dtype=np.uint8).reshape(height, width, 4)
    return np.ascontiguousarray(data[:, :, 2::-1])


def read(path):
    """A picture file as 8-bit RGBA."""
    with Image.open(path) as picture:
        return np.asarray(picture.convert("RGBA"))


def read_rgb(path):
    with Image.open(path) as picture:
        return np.asarray(picture.convert("RGB"))


def eight_bit(image):
    """An image as a file of 8 bits a channel holds it. A float one is taken to 16 bits and the
    lower 8 are cut off, as a picture program working in 16 bits writes 8; the screen's 8 bits
    come the same way (rounding instead would set a third of a scaled picture's pixels one step
    above what the screen shows)."""
    if image.dtype == np.uint8:
        return image
    return (np.rint(np.clip(image, 0, 1) * 65535) // 257).astype(np.uint8)


def write(image, path):
    """Writes an image as PNG, 8 bits a channel. Returns path."""
    Image.fromarray(eight_bit(image)).save(path)
    return path


def from_argb(pixels, width, height):
    """32-bit ARGB numbers, row by row (as X keeps icons and cursors), as 8-bit RGBA."""
    argb = np.asarray(pixels, dtype=np.uint32).reshape(height, width)
    return np.stack([argb >> 16, argb >> 8, argb, argb >> 24], axis=2).astype(np.uint8)


def to_argb(image):
    """8-bit RGBA as 32-bit ARGB numbers, row by row."""
    rgba = image.astype(np.uint32)
    argb = rgba[:, :, 3] << 24 | rgba[:, :, 0] << 16 | rgba[:, :, 1] << 8 | rgba[:, :, 2]
    return [int(value) for value in argb.ravel()]


def as_float(image):
    return image.astype(np.float64) / 255 if image.dtype == np.uint8 else image


def crop(image, x, y, width, height):
    if x < 0 or y < 0 or x + width > image.shape[1] or y + height > image.shape[0]:
        raise AssertionError(f"{width}x{height}+{x}+{y} is not inside an image of "
                             f"{image.shape[1]}x{image.shape[0]}")
    return image[y:y + height, x:x + width]


def halve(image):
    """Half the width and height, each pixel the mean of the two by two it stands for."""
    image = as_float(image)
    height, width = image.shape[0] // 2 * 2, image.shape[1] // 2 * 2
    image = image[:height, :width]
    return (image[0::2, 0::2] + image[0::2, 1::2] + image[1::2, 0::2] + image[1::2, 1::2]) / 4


def flatten(picture, background):
    """An RGBA picture laid over a background colour (RGB, 0 to 255): RGB, float."""
    picture = as_float(picture)
    alpha = picture[:, :, 3:]
    return picture[:, :, :3] * alpha + np.asarray(background, dtype=np.float64) / 255 * (1 - alpha)


def resize(image, width, height):
    """An RGB image scaled to width x height with a triangle (bilinear) filter, widened to the
    scale when shrinking, as picture programs scale."""
    image = as_float(image)
    channels = [Image.fromarray(image[:, :, c].astype(np.float32), mode="F")
                .resize((width, height), Image.BILINEAR) for c in range(image.shape[2])]
    return np.stack([np.asarray(channel, dtype=np.float64) for channel in channels], axis=2)


def rmse(image, reference):
    """The root-mean-square difference of two RGB images of one size over every pixel and
    channel, 0 to 1."""
    image, reference = as_float(image), as_float(reference)
    if image.shape != reference.shape:
        raise AssertionError(f"an image of {image.shape[1]}x{image.shape[0]} compared with one of "
                             f"{reference.shape[1]}x{reference.shape[0]}")
    return float(np.sqrt(np.mean((image - reference) ** 2)))


def blur(image):
    """A Gaussian blur of one pixel, the edge pixels repeated beyond the edge. Each weight is the
    Gaussian summed over three points across its pixel rather than taken at the pixel's centre,
    which keeps so narrow a kernel's weights true to the curve."""
    points = np.arange(-(3 * BLUR_RADIUS + 1), 3 * BLUR_RADIUS + 2)
    kernel = np.zeros(2 * BLUR_RADIUS + 1)
    np.add.at(kernel, (points + 3 * BLUR_RADIUS + 1) // 3, np.exp(-points ** 2 / 18))
    kernel /= kernel.sum()
    for axis in (1, 0):
        padding = [(0, 0)] * image.ndim
        padding[axis] = (BLUR_RADIUS, BLUR_RADIUS)
        padded = np.pad(image, padding, mode="edge")
        length = image.shape[axis]
        image = sum(weight * np.take(padded, range(index, index + length), axis=axis)
                    for index, weight in enumerate(kernel))
    return image


def area_means(image, width, height):
    """The image scaled down to width x height, each pixel the mean of the area it stands for,
    parts of pixels at the area's edges weighed by their share."""
    def weights(size, parts):
        edges = np.arange(parts + 1) * size / parts
        starts, ends = edges[:-1, None], edges[1:, None]
        pixels = np.arange(size)[None, :]
        overlap = np.clip(np.minimum(ends, pixels + 1) - np.maximum(starts, pixels), 0, None)
        return overlap / (size / parts)
    return weights(image.shape[0], height) @ image @ weights(image.shape[1], width).T


def largest_tile_difference(image, reference, tile):
    """How far two RGB images of one size differ in their worst tile x tile square: the mean
    grey of their difference over it, 0 to 1, after a blur of one pixel that evens out
    anti-aliasing. Returns it and the difference image (grey, float)."""
    image, reference = as_float(image), as_float(reference)
    if image.shape != reference.shape:
        raise AssertionError(f"an image of {image.shape[1]}x{image.shape[0]} compared with one of "
                             f"{reference.shape[1]}x{reference.shape[0]}")
    difference = np.abs(blur(image) - blur(reference)) @ GREY
    height, width = difference.shape
    tiles = area_means(difference, max(int(width / tile + 0.5), 1), max(int(height / tile + 0.5), 1))
    return float(tiles.max()), difference
