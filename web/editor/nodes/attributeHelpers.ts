import type { Attribute } from '@tiptap/core';

/** A text attribute carried in one HTML attribute; an absent HTML attribute means the default. */
export function textAttribute(key: string, htmlName: string, fallback: string | null = null): Attribute {
  return {
    default: fallback,
    parseHTML: (element) => element.getAttribute(htmlName) ?? fallback,
    renderHTML: (attributes) => (attributes[key] == null ? {} : { [htmlName]: String(attributes[key]) }),
  };
}

/** A number attribute; HTML only carries text, so it is read back as a number. */
export function numberAttribute(key: string, htmlName: string, fallback: number): Attribute {
  return {
    default: fallback,
    parseHTML: (element) => {
      const value = Number(element.getAttribute(htmlName) ?? Number.NaN);
      return Number.isFinite(value) ? value : fallback;
    },
    renderHTML: (attributes) => ({ [htmlName]: String(attributes[key]) }),
  };
}

/** A width given either as pixels (number) or as CSS text; numeric text reads back as a number. */
export function widthAttribute(key: string, htmlName: string): Attribute {
  return {
    default: null,
    parseHTML: (element) => {
      const text = element.getAttribute(htmlName);
      if (text === null) return null;
      return /^\d+(\.\d+)?$/.test(text) ? Number(text) : text;
    },
    renderHTML: (attributes) => (attributes[key] == null ? {} : { [htmlName]: String(attributes[key]) }),
  };
}

/** Structured data (records, lists) kept as JSON text in one HTML attribute. */
export function jsonAttribute(key: string, htmlName: string, fallback: unknown): Attribute {
  return {
    default: fallback,
    parseHTML: (element) => {
      const text = element.getAttribute(htmlName);
      if (text === null) return fallback;
      try {
        return JSON.parse(text) as unknown;
      } catch {
        return fallback;
      }
    },
    renderHTML: (attributes) =>
      attributes[key] == null ? {} : { [htmlName]: JSON.stringify(attributes[key]) },
  };
}

/**
 * A style value kept both as a data attribute and as inline style; read back from the data
 * attribute first. Values that could close the declaration (";", braces) are never rendered.
 */
export function styleAttribute(
  key: string,
  htmlName: string,
  cssProperty: string,
  allowed?: readonly string[],
): Attribute {
  const accept = (value: unknown): value is string =>
    typeof value === 'string' &&
    value.trim() !== '' &&
    !/[;{}]/.test(value) &&
    (!allowed || allowed.includes(value));
  return {
    default: null,
    parseHTML: (element) => {
      const value = element.getAttribute(htmlName) ?? element.style.getPropertyValue(cssProperty);
      return accept(value) ? value : null;
    },
    renderHTML: (attributes) => {
      const value: unknown = attributes[key];
      return accept(value) ? { [htmlName]: value, style: `${cssProperty}: ${value}` } : {};
    },
  };
}
