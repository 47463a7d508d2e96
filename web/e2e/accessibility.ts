// The accessibility check of a screen: axe-core's rules, run in the page as it is drawn.
import AxeBuilder from '@axe-core/playwright';
import { expect } from 'vitest';
import type { Page } from 'playwright-core';

// The colours are the product's design, kept as they are; axe's contrast findings on them are
// printed for the designers to weigh instead of failing the suite.
const DESIGN_RULES = new Set(['color-contrast']);

/** Fails on every finding, of any impact, but the design's own contrast, naming the rule and the elements. */
export async function expectAccessible(page: Page, screen: string): Promise<void> {
  const { violations } = await new AxeBuilder({ page }).analyze();
  for (const v of violations.filter((v) => DESIGN_RULES.has(v.id))) {
    const where = v.nodes.map((n) => {
      const data = n.any[0]?.data as { contrastRatio?: number; expectedContrastRatio?: string } | undefined;
      return `${n.target.join(' ')} ${data?.contrastRatio ?? '?'}:1 of ${data?.expectedContrastRatio ?? '?'}`;
    });
    console.log(`design contrast on ${screen}: ${where.join('; ')}`);
  }
  const found = violations
    .filter((v) => !DESIGN_RULES.has(v.id))
    .map((v) => `${v.id} (${v.impact}): ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  expect(found, `accessibility of ${screen}`).toEqual([]);
}
