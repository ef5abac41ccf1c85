// Which fields of a template the form shows, from the form's current values.
import { readField, type FieldSource } from '../model/fieldValues';
import type { FieldCondition, TemplateField, TemplateRecord } from './templateTypes';

function valueText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function conditionHolds(condition: FieldCondition, values: FieldSource): boolean {
  const value = valueText(readField(values, condition.field));
  let holds: boolean;
  if (condition.in) holds = condition.in.includes(value);
  else if (condition.notIn) holds = !condition.notIn.includes(value);
  else if (condition.equals !== undefined) holds = value === condition.equals;
  else if (condition.notEquals !== undefined) holds = value !== condition.notEquals;
  else holds = true;
  return holds && (condition.and ?? []).every((extra) => conditionHolds(extra, values));
}

export function isFieldVisible(field: TemplateField, values: FieldSource): boolean {
  return !field.visibleWhen || conditionHolds(field.visibleWhen, values);
}

export function visibleFields(template: TemplateRecord, values: FieldSource): TemplateField[] {
  return template.fields.filter((field) => isFieldVisible(field, values));
}
